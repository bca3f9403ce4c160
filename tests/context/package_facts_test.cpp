/*
 * Checks the package facts and the semantic version type they carry. It covers the name, version,
 * description and authors values. SemanticVersion::parse must accept well-formed texts and rebuild
 * each one exactly through to_string, and must reject malformed ones with an error mentioning an
 * invalid version. Ordering follows precedence: pre-release tags sort below their release, numeric
 * identifiers compare as numbers, and build metadata is ignored.
 */
#include "context/package_facts.h"

#include <gtest/gtest.h>

namespace context {
namespace {

TEST(PackageFacts, Values) {
  PackageFacts f = package_facts();
  EXPECT_EQ(f.name, "Ombravista");
  EXPECT_EQ(f.program_name, "Ombravista");
  EXPECT_EQ(f.version.to_string(), "2.1.0");
  EXPECT_EQ(f.version.major, 2u);
  EXPECT_EQ(f.version.minor, 1u);
  EXPECT_EQ(f.version.patch, 0u);
  EXPECT_TRUE(f.version.pre.empty());
  EXPECT_EQ(f.version, *SemanticVersion::parse("2.1.0"));
  EXPECT_GT(f.version, *SemanticVersion::parse("2.0.9"));
  EXPECT_LT(f.version, *SemanticVersion::parse("2.1.1"));
  EXPECT_LT(f.version, *SemanticVersion::parse("2.10.0"));
  // A pre-release sorts below its release, so 2.1.0-rc.1 comes before 2.1.0.
  EXPECT_GT(f.version, *SemanticVersion::parse("2.1.0-rc.1"));
  // This build runs on Linux: the description names no other system.
  EXPECT_EQ(f.description,
            "A lightweight virtual brightness controller that allows users to adjust screen brightness "
            "using customizable global keyboard shortcuts, without changing system brightness settings.");
  EXPECT_EQ(f.description.find("Windows"), std::string::npos);
  EXPECT_FALSE(f.authors.empty());
  // The authors text must fit on a single line.
  EXPECT_EQ(f.authors.find('\n'), std::string::npos);
}

TEST(SemanticVersion, ParsesValidTexts) {
  struct Case {
    const char* text;
    std::uint64_t major, minor, patch;
    const char* pre;
    const char* build;
  } cases[] = {
      {"0.0.0", 0, 0, 0, "", ""},
      {"2.1.0", 2, 1, 0, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"1.0.0-alpha", 1, 0, 0, "alpha", ""},
      {"1.0.0-alpha.1", 1, 0, 0, "alpha.1", ""},
      {"1.0.0-0.3.7", 1, 0, 0, "0.3.7", ""},
      {"1.0.0-x-y-z.--", 1, 0, 0, "x-y-z.--", ""},
      {"1.0.0+20130313144700", 1, 0, 0, "", "20130313144700"},
      {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, "beta", "exp.sha.5114f85"},
      {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, "", ""},
  };
  // The last case is the largest unsigned 64-bit value, so components must be read without
  // overflow; to_string must give back each text byte for byte, pre-release and build parts
  // included.
  for (const auto& c : cases) {
    auto v = SemanticVersion::parse(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error();
    EXPECT_EQ(v->major, c.major) << c.text;
    EXPECT_EQ(v->minor, c.minor) << c.text;
    EXPECT_EQ(v->patch, c.patch) << c.text;
    EXPECT_EQ(v->pre, c.pre) << c.text;
    EXPECT_EQ(v->build, c.build) << c.text;
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(SemanticVersion, RejectsInvalidTexts) {
  // Covers missing or extra components, a prefix or surrounding whitespace, leading zeros in
  // numeric parts (including the numeric pre-release identifier "01"), empty parts and
  // identifiers, characters other than ASCII letters, digits and hyphen, and one past the 64-bit
  // maximum.
  for (const char* text : {"",         "2",          "2.1",       "2.1.0.0",    "v2.1.0",
                           "2.1.0 ",   " 2.1.0",     "02.1.0",    "2.01.0",     "2.1.00",
                           "2.1.-1",   "2..0",       "a.b.c",     "2.1.0-",     "2.1.0+",
                           "2.1.0-01", "2.1.0-a..b", "2.1.0-a_b", "2.1.0+a..b", "18446744073709551616.0.0",
                           "2.1.0-é"}) {
    auto v = SemanticVersion::parse(text);
    // If a text is accepted by mistake, the message shows what it was parsed into.
    EXPECT_FALSE(v) << '"' << text << "\" parsed as " << (v ? v->to_string() : "");
    if (!v) {
      // error() is read only when parsing failed, because only then does the result hold an error.
      EXPECT_NE(v.error().find("invalid version"), std::string::npos) << v.error();
    }
  }
}

// Numeric identifiers compare as numbers, not as text: beta.2 must come before beta.11 even though
// "11" sorts first as a string, and alpha sorts below alpha.1 because the shorter identifier list
// comes first.
TEST(SemanticVersion, Ordering) {
  // Ascending, each strictly before the next (the list from the semantic-versioning rules).
  const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                             "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                             "1.0.1",        "1.1.0",         "1.10.0",           "2.0.0",
                             "2.1.0",        "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = *SemanticVersion::parse(ascending[i]);
    auto b = *SemanticVersion::parse(ascending[i + 1]);
    EXPECT_LT(a, b) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(b, a) << ascending[i + 1] << " > " << ascending[i];
    EXPECT_NE(a, b);
  }
  // Build texts take no part in the order.
  EXPECT_EQ(*SemanticVersion::parse("2.1.0+one"), *SemanticVersion::parse("2.1.0+two"));
  EXPECT_EQ(*SemanticVersion::parse("2.1.0+one"), *SemanticVersion::parse("2.1.0"));
}

}  // namespace
}  // namespace context
