#pragma once
// The file name a downloaded installer is saved under, chosen from the response's
// Content-Disposition field or from the download address.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// One header field of an HTTP response: its name as received and its value as raw bytes
// (without the line end and the white space around it).
struct HttpHeader {
  std::string name;
  std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

// The value of the first field called `name` (compared without regard to case), or none.
std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name);

// The installer's file name for a response with `headers` to a request for `download_url`
// (the address as the caller passed it, never one reached through a redirect).
//
// 1. Content-Disposition, when its first value is plain visible ASCII (tabs allowed): split
//    at ";", each piece trimmed of spaces and tabs; the first piece starting with
//    "filename=" gives the rest of that piece without the double quotes at its two ends.
// 2. Otherwise the address's text after its last "/", cut before its first "?"; nothing is
//    decoded.
// 3. Only the text behind the name's last "/", "\" or ":" remains. A name that is then
//    empty, "." or "..", or holds a NUL byte, is unusable: an unusable header name gives way
//    to the address rule, an unusable address name to "update.exe".
//
// The result is always one plain, non-empty file-name component. Never fails.
std::string installer_file_name(const HttpHeaders& headers, std::string_view download_url);

}  // namespace updater
