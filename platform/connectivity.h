#pragma once
// A reachability probe: can a TCP connection to a host be made?
#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

// Resolves `host` (IPv4 and IPv6, in the resolver's order) and tries each address in turn
// with a non-blocking connect limited to `per_address_timeout`; the first connection made
// is closed at once, nothing sent, and the answer is true. Never fails: on a failed
// resolution it writes "checkOnline: DNS resolution failed for <host>:<port>", when no
// address connects "checkOnline: TCP connection to <host>:<port> failed" (one line each,
// standard output) and answers false. Blocks for the resolution plus up to
// `per_address_timeout` per address tried.
bool check_online(const std::string& host, std::uint16_t port = 443,
                  std::chrono::milliseconds per_address_timeout = std::chrono::seconds(3));

}  // namespace platform
