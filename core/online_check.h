#pragma once
// The page command "checkOnline": can the maker's service be reached?
#include <chrono>
#include <cstdint>
#include <string>

namespace core {

// Probes `host` (see platform::probe_reach). On a failed resolution it writes
// "checkOnline: DNS resolution failed for <host>:<port>", when no address connects
// "checkOnline: TCP connection to <host>:<port> failed" (one line each, standard output),
// and answers false.
bool check_online(const std::string& host, std::uint16_t port = 443,
                  std::chrono::milliseconds per_address_timeout = std::chrono::seconds(3));

}  // namespace core
