// The readers of a page command's named arguments and their full rejection texts.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/command_args.h"

namespace shell {
namespace {

using nlohmann::json;

// Turns a reader's result into one string, so each table row checks the value or the whole
// rejection text with a single EXPECT_EQ. A failure becomes "error: " followed by the text, and a
// success becomes "ok: " followed by the value.
template <typename T>
std::string outcome(const std::expected<T, std::string>& got) {
  // The error is tested first, so a rejection is compared in full, including its "invalid args …
  // for command …" prefix.
  if (!got) return "error: " + got.error();
  // if constexpr picks the branch at compile time. std::to_string does not take a std::string, and
  // for a bool it would print 1 or 0, so both need their own branches.
  if constexpr (std::is_same_v<T, std::string>) {
    return "ok: " + *got;
  } else if constexpr (std::is_same_v<T, bool>) {
    return *got ? "ok: true" : "ok: false";
  } else {
    // Integers and doubles end here. std::to_string prints a double with six decimals, so 0.25
    // comes out as "ok: 0.250000", and -12 read as a number comes out as "ok: -12.000000", as the
    // NumberArgument rows spell them.
    return "ok: " + std::to_string(*got);
  }
}

// One table row, shared by all four readers.
struct Case {
  // Becomes the test's name suffix through case_name, so within one suite it must be unique and
  // valid as a gtest name.
  const char* name;
  const char* command;
  const char* key;
  // Parsed afresh in each test. The text need not be an object: the ArgsNotAnObject rows pass an
  // array or a bare number and expect the missing-key text.
  std::string args;      // JSON text of the arguments object
  std::string expected;  // "ok: <value>" or "error: <full rejection text>"
};

// One fixture per reader lets each table be instantiated against its own reader function while
// sharing Case and case_name.
class TextArgument : public testing::TestWithParam<Case> {};
class FlagArgument : public testing::TestWithParam<Case> {};
class IntegerArgument : public testing::TestWithParam<Case> {};
class NumberArgument : public testing::TestWithParam<Case> {};

TEST_P(TextArgument, Reads) {
  const Case& c = GetParam();
  const json args = json::parse(c.args);
  // Keys are matched by exact case. The OtherCaseIsMissing row shows that "URL" does not answer
  // for "url".
  EXPECT_EQ(outcome(arg_text({c.command, args}, c.key)), c.expected);
}
TEST_P(FlagArgument, Reads) {
  const Case& c = GetParam();
  const json args = json::parse(c.args);
  EXPECT_EQ(outcome(arg_flag({c.command, args}, c.key)), c.expected);
}
TEST_P(IntegerArgument, Reads) {
  const Case& c = GetParam();
  const json args = json::parse(c.args);
  // Only JSON integers within 32 bits pass. A whole float such as 1.0 is still rejected, as the
  // wrong type.
  EXPECT_EQ(outcome(arg_i32({c.command, args}, c.key)), c.expected);
}

TEST_P(NumberArgument, Reads) {
  const Case& c = GetParam();
  const json args = json::parse(c.args);
  // Any JSON number is accepted. The largest unsigned value, 2^64-1, rounds to 2^64 as a double,
  // so it prints as 18446744073709551616.000000.
  EXPECT_EQ(outcome(arg_number({c.command, args}, c.key)), c.expected);
}

// Returns the row's name, so a failure is reported as, for example,
// Table/IntegerArgument.Reads/TooLarge.
auto case_name = [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); };

// Extra keys are ignored ("extra":1), and an empty string is a valid text. Null, a number and an
// array each get their own "invalid type" wording, which shows the offending value where it is a
// scalar.
INSTANTIATE_TEST_SUITE_P(
    Table, TextArgument,
    testing::Values(
        Case{"Text", "notify", "title", R"({"title":"A","body":"B","extra":1})", "ok: A"},
        Case{"EmptyText", "closeWindow", "window", R"({"window":""})", "ok: "},
        Case{"Missing", "installUpdate", "installerPath", "{}",
             "error: invalid args `installerPath` for command `installUpdate`: command installUpdate "
             "missing required key installerPath"},
        Case{"MissingSecond", "installUpdate", "fileType", R"({"installerPath":"/tmp/x.msi"})",
             "error: invalid args `fileType` for command `installUpdate`: command installUpdate "
             "missing required key fileType"},
        Case{"OtherCaseIsMissing", "downloadUpdate", "url", R"({"URL":"https://x"})",
             "error: invalid args `url` for command `downloadUpdate`: command downloadUpdate missing "
             "required key url"},
        Case{"Null", "closeWindow", "window", R"({"window":null})",
             "error: invalid args `window` for command `closeWindow`: invalid type: null, expected a string"},
        Case{"Number", "downloadUpdate", "url", R"({"url":5})",
             "error: invalid args `url` for command `downloadUpdate`: invalid type: integer `5`, expected a string"},
        Case{"Array", "notify", "body", R"({"title":"t","body":["x"]})",
             "error: invalid args `body` for command `notify`: invalid type: sequence, expected a string"},
        Case{"ArgsNotAnObject", "notify", "title", R"(["A"])",
             "error: invalid args `title` for command `notify`: command notify missing required key title"}),
    case_name);

// The flag reader does not convert: the string "false" and the integer 0 are both rejected, each
// with its JSON type named.
INSTANTIATE_TEST_SUITE_P(
    Table, FlagArgument,
    testing::Values(Case{"False", "set_tray_visibility", "visible", R"({"visible":false})", "ok: false"},
                    Case{"True", "set_tray_visibility", "visible", R"({"visible":true})", "ok: true"},
                    Case{"Text", "set_tray_visibility", "visible", R"({"visible":"false"})",
                         "error: invalid args `visible` for command `set_tray_visibility`: invalid type: string "
                         "\"false\", expected a boolean"},
                    Case{"Zero", "set_tray_visibility", "visible", R"({"visible":0})",
                         "error: invalid args `visible` for command `set_tray_visibility`: invalid type: integer "
                         "`0`, expected a boolean"},
                    Case{"Missing", "set_tray_visibility", "visible", "{}",
                         "error: invalid args `visible` for command `set_tray_visibility`: command "
                         "set_tray_visibility missing required key visible"}),
    case_name);

// The edges are 2147483647 and -2147483648, which are read. One step past either edge is an
// "invalid value", whereas a float or a string is an "invalid type".
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerArgument,
    testing::Values(
        Case{"Negative", "move_window_by", "dx", R"({"dx":-5,"dy":7})", "ok: -5"},
        Case{"Positive", "move_window_by", "dy", R"({"dx":-5,"dy":7})", "ok: 7"},
        Case{"Largest", "move_window_by", "dx", R"({"dx":2147483647})", "ok: 2147483647"},
        Case{"Smallest", "move_window_by", "dx", R"({"dx":-2147483648})", "ok: -2147483648"},
        Case{"TooLarge", "move_window_by", "dx", R"({"dx":2147483648,"dy":0})",
             "error: invalid args `dx` for command `move_window_by`: invalid value: integer "
             "`2147483648`, expected a 32-bit integer"},
        Case{"TooSmall", "move_window_by", "dy", R"({"dy":-2147483649})",
             "error: invalid args `dy` for command `move_window_by`: invalid value: integer "
             "`-2147483649`, expected a 32-bit integer"},
        Case{"HugeUnsigned", "move_window_by", "dx", R"({"dx":18446744073709551615})",
             "error: invalid args `dx` for command `move_window_by`: invalid value: integer "
             "`18446744073709551615`, expected a 32-bit integer"},
        Case{"Fraction", "move_window_by", "dx", R"({"dx":1.5,"dy":0})",
             "error: invalid args `dx` for command `move_window_by`: invalid type: floating point "
             "`1.5`, expected a 32-bit integer"},
        Case{"WholeFloat", "move_window_by", "dx", R"({"dx":1.0})",
             "error: invalid args `dx` for command `move_window_by`: invalid type: floating point "
             "`1.0`, expected a 32-bit integer"},
        Case{"Text", "move_window_by", "dx", R"({"dx":"3","dy":0})",
             "error: invalid args `dx` for command `move_window_by`: invalid type: string \"3\", "
             "expected a 32-bit integer"},
        Case{"Null", "move_window_by", "dx", R"({"dx":null})",
             "error: invalid args `dx` for command `move_window_by`: invalid type: null, expected a 32-bit integer"},
        Case{"Missing", "move_window_by", "dy", R"({"dx":1})",
             "error: invalid args `dy` for command `move_window_by`: command move_window_by missing "
             "required key dy"}),
    case_name);

// Whole numbers, negative numbers and unsigned numbers all come back as doubles. A boolean is not
// taken as a number.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberArgument,
    testing::Values(
        Case{"Fraction", "overlay-tint", "level", R"({"level":0.25})", "ok: 0.250000"},
        Case{"Whole", "toolbar-wave", "x", R"({"x":-12})", "ok: -12.000000"},
        Case{"Unsigned", "toolbar-wave", "width", R"({"width":18446744073709551615})",
             "ok: 18446744073709551616.000000"},
        Case{"Text", "overlay-tint", "level", R"({"level":"0.5"})",
             "error: invalid args `level` for command `overlay-tint`: invalid type: string \"0.5\", "
             "expected a number"},
        Case{"Flag", "overlay-tint", "level", R"({"level":true})",
             "error: invalid args `level` for command `overlay-tint`: invalid type: boolean `true`, "
             "expected a number"},
        Case{"Null", "overlay-tint", "level", R"({"level":null})",
             "error: invalid args `level` for command `overlay-tint`: invalid type: null, expected a number"},
        Case{"Missing", "overlay-tint", "level", R"({"rgb":"1,2,3"})",
             "error: invalid args `level` for command `overlay-tint`: command overlay-tint missing "
             "required key level"},
        Case{"ArgsNotAnObject", "overlay-tint", "level", "0.5",
             "error: invalid args `level` for command `overlay-tint`: command overlay-tint missing "
             "required key level"}),
    case_name);

// JSON text cannot spell them, but a value built in the program can hold them.
TEST(NumberArgument, NotFinite) {
  // Infinity and NaN are JSON numbers to the type check, so they reach a separate finiteness rule.
  for (const double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
    // Built as an initializer list rather than parsed, so the non-finite double reaches the reader
    // as it is.
    const json args = {{"level", v}};
    const auto got = arg_number({"overlay-tint", args}, "level");
    // ASSERT stops this iteration before error() is read from a result that holds a value.
    ASSERT_FALSE(got.has_value()) << v;
    // Only the prefix and the suffix are pinned; how the value itself is printed between them is
    // left open.
    EXPECT_TRUE(got.error().starts_with("invalid args `level` for command `overlay-tint`: invalid value: "))
        << got.error();
    EXPECT_TRUE(got.error().ends_with(", expected a finite number")) << got.error();
  }
}

// These are the two pieces every rejection above is built from: the reason follows the prefix.
TEST(ArgumentMessages, Wording) {
  // The key comes before the command here.
  EXPECT_EQ(invalid_args_message("k", "c", "why"), "invalid args `k` for command `c`: why");
  // The command comes before the key here, the reverse of invalid_args_message.
  EXPECT_EQ(missing_key_reason("c", "k"), "command c missing required key k");
}

}  // namespace
}  // namespace shell
