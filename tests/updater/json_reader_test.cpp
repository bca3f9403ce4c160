// The one-pass JSON reader underneath the record and reply readers: how it describes the
// values it finds, how numbers are read, and where it puts a position.
#include <gtest/gtest.h>

#include <string>

#include "updater/json_reader.h"
#include "updater/update_info_reader.h"

namespace updater {
namespace {

// The description of a value, as a type error of the record reader shows it.
std::string found_in(const std::string& text) {
  // The record reader is run over the whole text. Because "<accepted>" can never match an expected
  // error, a case that should fail but parses shows up plainly in the comparison.
  JsonReader reader(text);
  auto got = deserialize_update_info(reader);
  if (got) return "<accepted>";
  return got.error().text();
}

// One case: the input text and the exact error text the record reader must give for it.
struct Described {
  std::string text;
  std::string error;
};

// Each INSTANTIATE below feeds one group of cases through the single test body.
class ValueDescription : public testing::TestWithParam<Described> {};

TEST_P(ValueDescription, NamesWhatWasFoundAndStopsAfterIt) {
  // Streaming the input makes a failure name its case, since several inputs differ by a single
  // character.
  EXPECT_EQ(found_in(GetParam().text), GetParam().error) << GetParam().text;
}

std::string type_error(std::string found, std::size_t column) {
  return "invalid type: " + found + ", expected struct UpdateInfo at line 1 column " + std::to_string(column);
}

// Integers stay integers up to the unsigned 64-bit maximum and down to the signed minimum, and one
// past either bound is read as floating point. Floats print with a ".0" or in exponent form, which
// starts at 1e16 and by 1e-7. Underflow becomes a zero that keeps its sign, and overflow is
// "number out of range". A malformed number fails at the byte that broke the grammar, or with EOF
// at the last byte read.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ValueDescription,
    testing::Values(Described{"0", type_error("integer `0`", 1)},
                    Described{"-0", type_error("floating point `-0.0`", 2)},
                    Described{"42", type_error("integer `42`", 2)}, Described{"-42", type_error("integer `-42`", 3)},
                    Described{"18446744073709551615", type_error("integer `18446744073709551615`", 20)},
                    Described{"18446744073709551616", type_error("floating point `1.8446744073709552e19`", 20)},
                    Described{"-9223372036854775808", type_error("integer `-9223372036854775808`", 20)},
                    Described{"-9223372036854775809", type_error("floating point `-9.223372036854776e18`", 20)},
                    Described{"1.5", type_error("floating point `1.5`", 3)},
                    Described{"1.0", type_error("floating point `1.0`", 3)},
                    Described{"1e2", type_error("floating point `100.0`", 3)},
                    Described{"1E+2", type_error("floating point `100.0`", 4)},
                    Described{"2.5e-3", type_error("floating point `0.0025`", 6)},
                    Described{"0.1", type_error("floating point `0.1`", 3)},
                    Described{"1e-7", type_error("floating point `1e-7`", 4)},
                    Described{"1.25e-7", type_error("floating point `1.25e-7`", 7)},
                    Described{"1e15", type_error("floating point `1000000000000000.0`", 4)},
                    Described{"1e16", type_error("floating point `1e16`", 4)},
                    Described{"123456789012345678e3", type_error("floating point `1.2345678901234568e20`", 20)},
                    Described{"1.7976931348623157e308", type_error("floating point `1.7976931348623157e308`", 22)},
                    Described{"5e-324", type_error("floating point `5e-324`", 6)},
                    Described{"1e-400", type_error("floating point `0.0`", 6)},
                    Described{"-1e-400", type_error("floating point `-0.0`", 7)},
                    Described{"0e99999999999", type_error("floating point `0.0`", 13)},
                    Described{"1e-99999999999", type_error("floating point `0.0`", 14)},
                    Described{"1.5 ", type_error("floating point `1.5`", 3)},
                    Described{"1e400", "number out of range at line 1 column 5"},
                    Described{"-2e308", "number out of range at line 1 column 6"},
                    // The exponent stops fitting at its tenth digit: refused right there.
                    Described{"1e99999999999", "number out of range at line 1 column 12"},
                    Described{"01", "invalid number at line 1 column 2"},
                    Described{"-", "EOF while parsing a value at line 1 column 1"},
                    Described{"-a", "invalid number at line 1 column 2"},
                    Described{"1.", "EOF while parsing a value at line 1 column 2"},
                    Described{"1.x", "invalid number at line 1 column 3"},
                    Described{"1e", "EOF while parsing a value at line 1 column 2"},
                    Described{"1e+", "EOF while parsing a value at line 1 column 3"},
                    Described{"1ex", "invalid number at line 1 column 3"}));

// A broken literal fails at its first wrong byte ("fa1se" at column 3) or with EOF when it ends
// early. An array is taken as the record's fields in order, so its first element must be a string,
// and a nested array or object in that place is a type error. A leading "+" is not a JSON number.
INSTANTIATE_TEST_SUITE_P(
    Words, ValueDescription,
    testing::Values(Described{"true", type_error("boolean `true`", 4)},
                    Described{"false", type_error("boolean `false`", 5)}, Described{"null", type_error("null", 4)},
                    Described{"nul", "EOF while parsing a value at line 1 column 3"},
                    Described{"fa1se", "expected ident at line 1 column 3"},
                    Described{"[[1]]", "invalid type: sequence, expected a string at line 1 column 1"},
                    Described{" [ {}]", "invalid type: map, expected a string at line 1 column 3"},
                    Described{"[}", "expected value at line 1 column 2"},
                    Described{"+1", "expected value at line 1 column 1"}));

INSTANTIATE_TEST_SUITE_P(
    Strings, ValueDescription,
    testing::Values(Described{R"("plain")", type_error(R"(string "plain")", 7)},
                    Described{R"("")", type_error(R"(string "")", 2)},
                    Described{R"("q\"b\\s\/")", type_error(R"(string "q\"b\\s/")", 11)},
                    Described{R"("\n\t\r\u0000")", type_error(R"(string "\n\t\r\0")", 14)},
                    Described{R"("\u0001\u001f\b\f\u007f")", type_error(R"(string "\u{1}\u{1f}\u{8}\u{c}\u{7f}")", 24)},
                    Described{R"("caf\u00e9 \u2028")", type_error("string \"caf\xC3\xA9 \\u{2028}\"", 18)},
                    Described{"\"\xE2\x82\xAC'\"", type_error("string \"\xE2\x82\xAC'\"", 6)}));

// The line is 1 plus the number of LF bytes before the offset; the column is the number of bytes
// since the last LF, so the first byte of a line is column 0.
TEST(JsonReaderPosition, LineCountsLineFeedsAndColumnCountsBytes) {
  const std::string text = "ab\ncd\r\nef\xC3\xA9g";
  JsonReader reader(text);
  // error_at takes a byte offset, not a column; offset 0 and the offset just after an LF both give
  // column 0.
  EXPECT_EQ(reader.error_at(0, "m").text(), "m at line 1 column 0");
  EXPECT_EQ(reader.error_at(2, "m").text(), "m at line 1 column 2");
  EXPECT_EQ(reader.error_at(3, "m").text(), "m at line 2 column 0");
  EXPECT_EQ(reader.error_at(6, "m").text(), "m at line 2 column 3");  // the CR is a byte
  EXPECT_EQ(reader.error_at(7, "m").text(), "m at line 3 column 0");
  EXPECT_EQ(reader.error_at(text.size(), "m").text(), "m at line 3 column 5");  // é is two bytes
  // Past the end is capped at the end.
  EXPECT_EQ(reader.error_at(text.size() + 1, "m").text(), "m at line 3 column 5");
  // peek_error reports the position of the byte about to be read, one past the current offset, so
  // a fresh reader gives column 1.
  EXPECT_EQ(reader.peek_error("m").text(), "m at line 1 column 1");
}

// skip_value takes the whitespace before a value and then exactly one value of any kind, however
// nested, and leaves the offset just after its last byte.
TEST(JsonReaderSkip, StopsJustAfterOneValueOfAnyKind) {
  const std::string values[] = {"null",
                                "true",
                                "false",
                                "0",
                                "-1.5e+10",
                                R"("a\"\\\u00e9")",
                                "[]",
                                "{}",
                                R"([1,{"a":[true,{"b":null}]},"x"])",
                                R"({"k":{"k":{"k":[[],[{}]]}}})"};
  for (const std::string& value : values) {
    // The leading space checks that whitespace before the value is taken, and the trailing "
    // ,rest" checks that nothing after the value is. The expected offset is therefore the value's
    // size plus one.
    const std::string text = " " + value + " ,rest";
    JsonReader reader(text);
    auto skipped = reader.skip_value();
    // ASSERT rather than EXPECT, so a failed skip does not go on to compare an offset that means
    // nothing.
    ASSERT_TRUE(skipped.has_value()) << value << ": " << skipped.error().text();
    EXPECT_EQ(reader.offset(), value.size() + 1) << value;
  }
}

TEST(JsonReaderSkip, SkippingTakesNothingFromTheBudget) {
  // The second argument is the nesting budget; six levels of arrays are skipped here even though
  // the budget is 2.
  JsonReader reader("[[[[[[]]]]]]", 2);
  ASSERT_TRUE(reader.skip_value().has_value());
  // The budget of 2 is untouched: one level can still be entered, a second cannot.
  EXPECT_TRUE(reader.enter().has_value());
  EXPECT_FALSE(reader.enter().has_value());
}

}  // namespace
}  // namespace updater
