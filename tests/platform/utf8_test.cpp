#include "platform/utf8.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string in, out;
  };
  const std::string R = "\xEF\xBF\xBD";
  const std::vector<Case> cases = {
      {"/usr/bin/ombravista", "/usr/bin/ombravista"},
      {"/opt/\xC3\xA9t\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x98\x80", "/opt/\xC3\xA9t\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x98\x80"},
      {"a\x80" "b", "a" + R + "b"},              // lone continuation byte
      {"a\xE2\x82", "a" + R},                   // sequence cut by the end
      {"a\xE2\x82" "b", "a" + R + "b"},         // sequence cut by an ASCII byte
      {"\xC0\x80", R + R},                      // overlong form
      {"\xE0\x80\x80", R + R + R},              // overlong three-byte form
      {"\xED\xA0\x80", R + R + R},              // encoded surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},      // above U+10FFFF
      {"\xFF", R},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(platform::utf8_lossy(c.in), c.out);
    EXPECT_EQ(platform::is_utf8(c.in), c.in == c.out);
  }
}

}  // namespace
