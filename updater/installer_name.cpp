/*
 * Picks the file name a downloaded installer is saved under. It takes a Content-Disposition
 * filename when the header value is all visible ASCII, otherwise the last path segment of the
 * requested address, with a fixed fallback. Each candidate is cut to its last component by
 * plain_component. The helpers compare, trim and test bytes by ASCII only, so no locale affects
 * the result.
 */
#include "updater/installer_name.h"

#include <algorithm>

namespace updater {
namespace {

// Only A–Z are lower-cased, so bytes outside ASCII must match exactly; strings of different
// lengths never match.
bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Only spaces and tabs are removed; other white space, such as CR, stays part of the piece.
std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A byte passes if it is a tab or in 0x20–0x7E. One control byte, or one byte above 0x7E, makes
// the whole header value unusable.
bool visible_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 0x20 && b <= 0x7e);
  });
}

// The name the Content-Disposition field gives, before it is made a plain component.
std::optional<std::string_view> name_from_disposition(const HttpHeaders& headers) {
  const auto value = find_header(headers, "content-disposition");
  if (!value || !visible_ascii(*value)) return std::nullopt;
  constexpr std::string_view key = "filename=";
  std::string_view rest = *value;
  // Example: `attachment; filename="setup.msi"` splits into `attachment` and
  // `filename="setup.msi"`, and the second gives setup.msi. The match is case-sensitive, and
  // `filename*=` does not match because its key differs.
  while (true) {
    const auto semi = rest.find(';');
    const std::string_view piece = trim_blanks(rest.substr(0, semi));
    if (piece.starts_with(key)) {
      std::string_view name = piece.substr(key.size());
      while (!name.empty() && name.front() == '"') name.remove_prefix(1);
      while (!name.empty() && name.back() == '"') name.remove_suffix(1);
      return name;
    }
    if (semi == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(semi + 1);
  }
}

std::string_view name_from_address(std::string_view url) {
  if (const auto slash = url.rfind('/'); slash != std::string_view::npos) url.remove_prefix(slash + 1);
  return url.substr(0, url.find('?'));
}

// Keeps only the last component and says whether it can name a file in a folder.
std::optional<std::string_view> plain_component(std::string_view name) {
  // Cutting at ':' as well as at both slashes strips a drive prefix such as C: and removes any
  // directory part.
  if (const auto cut = name.find_last_of("/\\:"); cut != std::string_view::npos) name.remove_prefix(cut + 1);
  // A NUL byte is refused because file APIs that take C strings would stop at it.
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) return std::nullopt;
  return name;
}

}  // namespace

// This is a linear scan and the first match wins, so later copies of a repeated field are ignored.
std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (ascii_iequal(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

std::string installer_file_name(const HttpHeaders& headers, std::string_view download_url) {
  if (const auto from_header = name_from_disposition(headers)) {
    if (const auto name = plain_component(*from_header)) return std::string(*name);
  }
  if (const auto name = plain_component(name_from_address(download_url))) return std::string(*name);
  // Reached when both the header and the address give an unusable name, for example an address
  // ending in "/".
  return "update.exe";
}

}  // namespace updater
