#pragma once
// A reachability probe: can a TCP connection to a host be made?
#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

enum class Reach {
  connected,    // an address took the connection
  unresolved,   // the name did not resolve
  unconnected,  // no address took the connection in time
};

// Resolves `host` (IPv4 and IPv6, in the resolver's order) and tries each address in turn
// with a non-blocking connect limited to `per_address_timeout`; the first connection made
// is closed at once, nothing sent. Never fails and prints nothing. Blocks for the resolution
// plus up to `per_address_timeout` per address tried.
Reach probe_reach(const std::string& host, std::uint16_t port = 443,
                  std::chrono::milliseconds per_address_timeout = std::chrono::seconds(3));

}  // namespace platform
