#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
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
      {"a\x80"
       "b",
       "a" + R + "b"},         // lone continuation byte
      {"a\xE2\x82", "a" + R},  // sequence cut by the end
      {"a\xE2\x82"
       "b",
       "a" + R + "b"},                      // sequence cut by an ASCII byte
      {"\xC0\x80", R + R},                  // overlong form
      {"\xE0\x80\x80", R + R + R},          // overlong three-byte form
      {"\xED\xA0\x80", R + R + R},          // encoded surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\xFF", R},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(platform::utf8_lossy(c.in), c.out);
    EXPECT_EQ(platform::is_utf8(c.in), c.in == c.out);
  }
}

TEST(Utf8, DecodesEachSequenceAndWritesItBack) {
  struct Case {
    std::string bytes;
    std::size_t length;  // 0: not well formed
    std::uint32_t cp;
  };
  const std::vector<Case> cases = {
      {"A", 1, 0x41},
      {std::string("\0", 1), 1, 0},
      {"\xC2\x80", 2, 0x80},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xE2\x82\xAC", 3, 0x20AC},
      {"\xED\x9F\xBF", 3, 0xD7FF},
      {"\xEF\xBF\xBF", 3, 0xFFFF},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC0\x80", 0, 0},          // overlong
      {"\xE0\x9F\xBF", 0, 0},      // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong four-byte form
      {"\xED\xA0\x80", 0, 0},      // encoded surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xE2\x82", 0, 0},          // cut by the end
      {"\xE2\x28\xAC", 0, 0},      // not a continuation byte
      {"\x80", 0, 0},
      {"\xF5\x80\x80\x80", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::uint32_t cp = 0xFFFFFFFF;
    const std::size_t n = platform::decode_utf8(c.bytes, 0, cp);
    EXPECT_EQ(n, c.length);
    EXPECT_EQ(platform::is_utf8(c.bytes), c.length == c.bytes.size());
    if (n == 0) continue;
    EXPECT_EQ(cp, c.cp);
    std::string written;
    platform::append_utf8(cp, written);
    EXPECT_EQ(written, c.bytes);
  }
  // Decoding from the middle of a text, and the ASCII run checked eight bytes at a time.
  std::uint32_t cp = 0;
  EXPECT_EQ(platform::decode_utf8("ab\xC3\xA9", 2, cp), 2u);
  EXPECT_EQ(cp, 0xE9u);
  EXPECT_TRUE(platform::is_utf8(std::string(64, 'a') + "\xC3\xA9" + std::string(9, 'b')));
  EXPECT_FALSE(platform::is_utf8(std::string(17, 'a') + "\xFF" + std::string(9, 'b')));
}

}  // namespace
