#pragma once
// The certificate authorities an updater transfer trusts: the system's store, plus those of
// an extra PEM file when one is named (a local test service's throwaway CA, for one).
//
// The extra file is named by the caller's own setting when it has one, else by
// $OMBRA_EXTRA_CA_FILE; an empty name (or an unset, empty variable) names none. A file
// that is named but cannot be read (missing, not readable, a folder, larger than
// kMaxCaFileBytes) is an error: the transfer must not go ahead as if nothing had been asked.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include <curl/curl.h>

namespace updater {

inline constexpr std::size_t kMaxCaFileBytes = std::size_t{16} << 20;  // 16 MiB

// The extra CA file in effect: `setting` when given (empty: none), else the variable's
// value; none when nothing names a file.
std::optional<std::string> extra_ca_file_in_effect(const std::optional<std::string>& setting);

// Makes `handle` trust the system's store plus the CAs of the file in effect for `setting`;
// nothing changes when no file is named. Errors:
//   "cannot read the extra CA file <file>: <cause>"
//   "cannot use the extra CA file <file>: <libcurl's text>"
std::expected<void, std::string> trust_extra_ca(CURL* handle, const std::optional<std::string>& setting);

}  // namespace updater
