// How the JSON readers describe a parsed value in their type errors.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "shell/json_diagnostics.h"

namespace shell {
namespace {

using nlohmann::json;

// One table row: JSON text, and the description expected for its parsed value.
struct Description {
  std::string value;
  std::string described;
};

class ParsedValueDescription : public testing::TestWithParam<Description> {};

TEST_P(ParsedValueDescription, UsesTheReadersWords) {
  EXPECT_EQ(describe_json_value(json::parse(GetParam().value)), GetParam().described);
}

// Integers keep their digits up to the largest unsigned 64-bit value. Floating values print as
// parsed, with 2.0 keeping its ".0". Strings are quoted with escapes kept. Arrays and objects are
// named only as "sequence" and "map", without contents.
INSTANTIATE_TEST_SUITE_P(Table, ParsedValueDescription,
                         testing::Values(Description{"null", "null"}, Description{"true", "boolean `true`"},
                                         Description{"false", "boolean `false`"}, Description{"5", "integer `5`"},
                                         Description{"-5", "integer `-5`"},
                                         Description{"18446744073709551615", "integer `18446744073709551615`"},
                                         Description{"1.5", "floating point `1.5`"},
                                         Description{"2.0", "floating point `2.0`"},
                                         Description{"1e100", "floating point `1e100`"},
                                         Description{R"("x")", R"(string "x")"},
                                         Description{R"("a\"b\\c\nd")", R"(string "a\"b\\c\nd")"},
                                         Description{"[]", "sequence"}, Description{R"({"a":1})", "map"}));

}  // namespace
}  // namespace shell
