/*
 * Parses, prints and orders semantic versions, and fills in the program's package facts. parse
 * splits off the build text at the first '+', then the pre-release text at the first '-', and
 * checks the three numeric core parts with number. operator<=> compares the numbers, then uses
 * compare_pre when both sides have pre-release texts.
 */
#include "context/package_facts.h"

#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "context/configuration.h"

namespace context {
namespace {

bool is_digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

bool is_identifier(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") ==
                           std::string_view::npos;
}

// Keeps empty parts: "1..2" gives "1", "", "2", and an empty string gives one empty part, which
// the validators then reject.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// A numeric part: digits, no leading zero unless it is "0", within 64 bits.
std::expected<std::uint64_t, std::string> number(std::string_view part, std::string_view text) {
  std::uint64_t v = 0;
  // Leading zeros are refused before conversion, so "01" fails as not a number while "0" passes.
  if (!is_digits(part) || (part.size() > 1 && part[0] == '0'))
    return std::unexpected(fmt::format("invalid version \"{}\": \"{}\" is not a number", text, part));
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
  // from_chars reports out of range for values past 2^64-1, e.g. "18446744073709551616".
  if (ec != std::errc() || end != part.data() + part.size())
    return std::unexpected(fmt::format("invalid version \"{}\": \"{}\" is too large", text, part));
  return v;
}

// Pre-release identifiers: numeric ones compare as numbers and sort before alphanumeric
// ones; a shorter list that is a prefix of a longer one sorts first.
std::strong_ordering compare_pre(std::string_view a, std::string_view b) {
  auto pa = split_dots(a);
  auto pb = split_dots(b);
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    const bool na = is_digits(pa[i]), nb = is_digits(pb[i]);
    if (na && nb) {
      // Numeric parts carry no leading zeros, so the longer one is larger, and equal lengths
      // compare digit by digit: "9" < "10".
      if (pa[i].size() != pb[i].size()) return pa[i].size() <=> pb[i].size();
      if (auto c = pa[i].compare(pb[i]); c != 0) return c <=> 0;
    } else if (na != nb) {
      // A numeric identifier sorts below an alphanumeric one, e.g. "1" before "alpha".
      return na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = pa[i].compare(pb[i]); c != 0) {
      return c <=> 0;
    }
  }
  // When all shared parts are equal, fewer parts sorts first, so "alpha" < "alpha.1".
  return pa.size() <=> pb.size();
}

}  // namespace

std::expected<SemanticVersion, std::string> SemanticVersion::parse(std::string_view text) {
  SemanticVersion v;
  std::string_view core = text;
  // The build text is split off first, so a '-' after the '+' belongs to the build: "1.0.0+a-b"
  // has build "a-b" and no pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    // An empty build, as in "1.0.0+", splits into one empty part and is rejected.
    for (auto part : split_dots(v.build))
      if (!is_identifier(part)) return std::unexpected(fmt::format("invalid version \"{}\": bad build text", text));
  }
  // The first '-' starts the pre-release, and later hyphens stay in it: "1.0.0-rc-1" has pre
  // "rc-1".
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    for (auto part : split_dots(v.pre)) {
      if (!is_identifier(part) || (is_digits(part) && part.size() > 1 && part[0] == '0'))
        return std::unexpected(fmt::format("invalid version \"{}\": bad pre-release text", text));
    }
  }
  auto parts = split_dots(core);
  if (parts.size() != 3)
    return std::unexpected(fmt::format("invalid version \"{}\": expected major.minor.patch", text));
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto n = number(parts[i], text);
    if (!n) return std::unexpected(n.error());
    *fields[i] = *n;
  }
  return v;
}

std::string SemanticVersion::to_string() const {
  std::string s = fmt::format("{}.{}.{}", major, minor, patch);
  if (!pre.empty()) s += "-" + pre;
  if (!build.empty()) s += "+" + build;
  return s;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& o) const {
  if (auto c = major <=> o.major; c != 0) return c;
  if (auto c = minor <=> o.minor; c != 0) return c;
  if (auto c = patch <=> o.patch; c != 0) return c;
  // With one side empty, comparing the empty flags puts the pre-release first: false < true makes
  // "1.0.0-beta" less than "1.0.0". Two releases compare equal whatever their build text.
  if (pre.empty() || o.pre.empty()) return pre.empty() <=> o.pre.empty();  // a pre-release comes before its release
  return compare_pre(pre, o.pre);
}

namespace {

// What the program is, naming only the system this build runs on.
#ifdef _WIN32
constexpr std::string_view kDescription =
    "A lightweight virtual brightness controller for Windows that allows users to adjust screen brightness "
    "using customizable global keyboard shortcuts, without changing system brightness settings.";
#else
constexpr std::string_view kDescription =
    "A lightweight virtual brightness controller that allows users to adjust screen brightness "
    "using customizable global keyboard shortcuts, without changing system brightness settings.";
#endif

}  // namespace

PackageFacts package_facts() {
  auto version = SemanticVersion::parse(kVersion);
  return PackageFacts{
      .name = std::string(kProductName),
      .version = version ? *version : SemanticVersion{},
      .description = std::string(kDescription),
      .authors = std::string(kAuthors),
      .program_name = std::string(kProductName),
  };
}

}  // namespace context
