#pragma once
// What the program says about itself as a package: name, version and the like.
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace context {

// A semantic version, major.minor.patch, with optional pre-release and build texts.
// Versions order by major, minor, patch, then a pre-release before the release itself;
// the build text takes no part in the order.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // "beta.1" in "2.1.0-beta.1"; empty for a release
  std::string build;  // "abc" in "2.1.0+abc"

  static std::expected<SemanticVersion, std::string> parse(std::string_view text);
  std::string to_string() const;

  std::strong_ordering operator<=>(const SemanticVersion& other) const;
  bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }
};

struct PackageFacts {
  std::string name;
  SemanticVersion version;
  std::string description;
  std::string authors;
  std::string program_name;
};

// The program's own facts; the version is the one the program was built as.
PackageFacts package_facts();

}  // namespace context
