// The update service's reply body: both forms, the record choice, whole-text rules, and
// the exact message and position of every refusal.
#include <gtest/gtest.h>

#include <string>

#include "updater/api_response.h"

namespace updater {
namespace {

// Fills only version, download_url and is_force_update; every other UpdateInfo field keeps its
// default, so a parsed record equals this one only when the body sets nothing else.
UpdateInfo record(std::string version, std::string url, bool forced = false) {
  UpdateInfo info;
  info.version = std::move(version);
  info.download_url = std::move(url);
  info.is_force_update = forced;
  return info;
}

// Both tables' expected positions count these exact characters: kRecord is 53 characters, so in
// DataBadAfterGoodInfo the `5` lands at column 8 + 53 + 8 + 1 = 70, and any edit to kRecord moves
// that column. kForced differs from kRecord in all three fields, so a test can tell which record
// was chosen.
const std::string kRecord = R"({"version":"2.1.1","download_url":"https://dl/x.msi"})";
const std::string kForced = R"({"version":"3.0.0","download_url":"https://dl/y.msi","is_force_update":true})";

// `name` becomes the test's name through the lambda at the end of the instantiation, so each one
// must be unique and a valid gtest identifier.
struct Accepted {
  const char* name;
  std::string body;
  ApiResponse expected;
};

class ReplyAccepted : public testing::TestWithParam<Accepted> {};

// Asserts success first, printing the refusal's text, then compares the whole ApiResponse, so a
// member filled that the row leaves empty also fails.
TEST_P(ReplyAccepted, ReadsTheReply) {
  auto got = read_api_response(GetParam().body);
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_EQ(*got, GetParam().expected);
}

// The parameters follow ApiResponse's member order (from, status, info, data, message), which is
// also the position order of the array form read in the ArrayForm row.
ApiResponse reply(std::optional<std::string> from, std::optional<bool> status, std::optional<UpdateInfo> info,
                  std::optional<UpdateInfo> data, std::optional<std::string> message) {
  return ApiResponse{std::move(from), status, std::move(info), std::move(data), std::move(message)};
}

// The rows pin down several rules. A null member equals an absent one. Keys match
// case-sensitively, so "Info" is an unknown key and is skipped. A skipped number is never
// range-checked (1e999999 passes here, while NumberOutOfRange fails on a read member). A status of
// false does not drop the record. Both records are kept, and the choice between them is left to
// chosen_update_info.
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyAccepted,
    testing::Values(
        Accepted{"EmptyObject", "{}", ApiResponse{}},
        Accepted{"WhitespaceAndCrLfAround", " \r\n\t{ }\r\n ", ApiResponse{}},
        Accepted{"AllMembers", R"({"from":"svc","status":true,"info":)" + kRecord + R"(,"data":null,"message":"ok"})",
                 reply("svc", true, record("2.1.1", "https://dl/x.msi"), std::nullopt, "ok")},
        Accepted{"NullMembersAreNone", R"({"from":null,"status":null,"info":null,"data":null,"message":null})",
                 ApiResponse{}},
        Accepted{"InfoNullDataRecord", R"({"info":null,"data":)" + kRecord + "}",
                 reply(std::nullopt, std::nullopt, std::nullopt, record("2.1.1", "https://dl/x.msi"), std::nullopt)},
        Accepted{"BothRecords", R"({"data":)" + kForced + R"(,"info":)" + kRecord + "}",
                 reply(std::nullopt, std::nullopt, record("2.1.1", "https://dl/x.msi"),
                       record("3.0.0", "https://dl/y.msi", true), std::nullopt)},
        Accepted{"StatusFalseStillCarriesRecord", R"({"status":false,"info":)" + kRecord + "}",
                 reply(std::nullopt, false, record("2.1.1", "https://dl/x.msi"), std::nullopt, std::nullopt)},
        Accepted{"KeysAreCaseSensitive", R"({"Info":{"x":1},"DATA":5,"Status":"yes"})", ApiResponse{}},
        Accepted{"UnknownKeysAnyValueAnyDepth",
                 R"({"a":[1,[2,{"b":[]}],{}],"a":"again","n":-0.5e-3,"t":true,"z":null,"s":"\u00e9\n"})",
                 ApiResponse{}},
        Accepted{"UnknownNumberNeverOutOfRange", R"({"big":1e999999,"neg":-123456789012345678901234567890})",
                 ApiResponse{}},
        Accepted{"ArrayOfFiveNulls", "[null,null,null,null,null]", ApiResponse{}},
        Accepted{"ArrayForm", R"([ "svc" , true , )" + kRecord + R"( , null , "m" ])",
                 reply("svc", true, record("2.1.1", "https://dl/x.msi"), std::nullopt, "m")},
        Accepted{"PrettyPrinted",
                 "{\n  \"from\": \"svc\",\n  \"info\": {\n    \"version\": \"1\",\n"
                 "    \"download_url\": \"u\"\n  }\n}\n",
                 reply("svc", std::nullopt, record("1", "u"), std::nullopt, std::nullopt)}),
    [](const testing::TestParamInfo<Accepted>& info) { return std::string(info.param.name); });

// `error` is the full text(), the message followed by " at line L column C", so each row fixes
// both the wording and the position.
struct Refused {
  const char* name;
  std::string body;
  std::string error;
};

class ReplyRefused : public testing::TestWithParam<Refused> {};

// On an unexpected success the body is printed, since there is no error to show.
TEST_P(ReplyRefused, GivesTheExactError) {
  auto got = read_api_response(GetParam().body);
  ASSERT_FALSE(got.has_value()) << "accepted: " << GetParam().body;
  EXPECT_EQ(got.error().text(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplyRefused,
    testing::Values(
        Refused{"EmptyBody", "", "EOF while parsing a value at line 1 column 0"},
        Refused{"WhitespaceOnly", "  \t", "EOF while parsing a value at line 1 column 3"},
        Refused{"OneLineFeed", "\n", "EOF while parsing a value at line 2 column 0"},
        Refused{"ByteOrderMark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        Refused{"NullBody", "null", "invalid type: null, expected struct ApiResponse at line 1 column 4"},
        Refused{"StringBody", R"("ok")", "invalid type: string \"ok\", expected struct ApiResponse at line 1 column 4"},
        Refused{"NumberBody", "200", "invalid type: integer `200`, expected struct ApiResponse at line 1 column 3"},
        Refused{"TrailingLetter", R"({"info":null}x)", "trailing characters at line 1 column 14"},
        Refused{"TwoObjects", "{} {}", "trailing characters at line 1 column 4"},
        Refused{"DuplicateInfoAfterNull", R"({"info":null,"info":null})", "duplicate field `info` at line 1 column 19"},
        Refused{"DuplicateStatus", R"({"status":true, "status" : true})",
                "duplicate field `status` at line 1 column 25"},
        Refused{"StatusNumber", R"({"status":1})", "invalid type: integer `1`, expected a boolean at line 1 column 11"},
        Refused{"StatusText", R"({"status":"true"})",
                "invalid type: string \"true\", expected a boolean at line 1 column 16"},
        Refused{"FromNumber", R"({"from":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
        Refused{"MessageFloat", R"({"message":1.5})",
                "invalid type: floating point `1.5`, expected a string at line 1 column 14"},
        Refused{"MessageArray", R"({"message":[]})", "invalid type: sequence, expected a string at line 1 column 11"},
        Refused{"InfoEmptyRecord", R"({"info":{}})", "missing field `version` at line 1 column 10"},
        Refused{"InfoBadEvenWithGoodData", R"({"info":{},"data":)" + kRecord + "}",
                "missing field `version` at line 1 column 10"},
        Refused{"DataBadAfterGoodInfo", R"({"info":)" + kRecord + R"(,"data":5})",
                "invalid type: integer `5`, expected struct UpdateInfo at line 1 column 70"},
        Refused{"InfoEmptyArray", R"({"info":[]})",
                "invalid length 0, expected struct UpdateInfo with 6 elements at line 1 column 10"},
        Refused{"InfoNestedArray", R"({"info":[[]]})", "invalid type: sequence, expected a string at line 1 column 9"},
        Refused{"InfoMisspeltNull", R"({"info":nul})", "expected ident at line 1 column 12"},
        Refused{"InfoEndsInNull", R"({"info":nul)", "EOF while parsing a value at line 1 column 11"},
        Refused{"StatusMisspelt", R"({"status":ture})", "expected ident at line 1 column 12"},
        Refused{"ArrayFourNulls", "[null,null,null,null]",
                "invalid length 4, expected struct ApiResponse with 5 elements at line 1 column 21"},
        Refused{"ArrayEmpty", "[]", "invalid length 0, expected struct ApiResponse with 5 elements at line 1 column 2"},
        Refused{"ArraySix", "[null,null,null,null,null,null]", "trailing characters at line 1 column 27"},
        Refused{"ArrayTrailingComma", "[null,null,null,null,null,]", "trailing comma at line 1 column 27"},
        Refused{"ArrayStatusText", R"([null,"yes"])",
                "invalid type: string \"yes\", expected a boolean at line 1 column 11"},
        Refused{"ErrorOnThirdLine", "{\n  \"from\": \"svc\",\n  \"status\": 1\n}",
                "invalid type: integer `1`, expected a boolean at line 3 column 13"},
        Refused{"ErrorColumnAfterCrLf", "{\r\n\"from\":7}",
                "invalid type: integer `7`, expected a string at line 2 column 8"},
        // Object syntax.
        Refused{"MissingColon", R"({"info" null})", "expected `:` at line 1 column 9"},
        Refused{"MissingComma", R"({"info":null "data":null})", "expected `,` or `}` at line 1 column 14"},
        Refused{"TrailingComma", R"({"info":null,})", "trailing comma at line 1 column 14"},
        Refused{"LeadingComma", "{,}", "key must be a string at line 1 column 2"},
        Refused{"KeyNotString", "{1:2}", "key must be a string at line 1 column 2"},
        Refused{"EndAfterComma", R"({"info":null,)", "EOF while parsing a value at line 1 column 13"},
        Refused{"EndAfterMember", R"({"info":null)", "EOF while parsing an object at line 1 column 12"},
        Refused{"EndBeforeColon", R"({"info")", "EOF while parsing an object at line 1 column 7"},
        Refused{"EndBeforeValue", R"({"info":)", "EOF while parsing a value at line 1 column 8"},
        Refused{"EndInKey", R"({"inf)", "EOF while parsing a string at line 1 column 5"},
        Refused{"EndAfterOpen", "{", "EOF while parsing an object at line 1 column 1"},
        Refused{"ArrayEndAfterOpen", "[", "EOF while parsing a list at line 1 column 1"},
        Refused{"ArrayMissingComma", "[null null]", "expected `,` or `]` at line 1 column 7"},
        Refused{"ArrayEndAfterComma", "[null,", "EOF while parsing a value at line 1 column 6"},
        Refused{"ArrayEndAfterElement", "[null", "EOF while parsing a list at line 1 column 5"},
        // Skipped values must still be well formed.
        Refused{"SkipListWrongClose", R"({"x":[1,2})", "expected `,` or `]` at line 1 column 10"},
        Refused{"SkipObjectMissingColon", R"({"x":{"a" 1}})", "expected `:` at line 1 column 11"},
        Refused{"SkipListTrailingComma", R"({"x":[1,]})", "expected value at line 1 column 9"},
        Refused{"SkipObjectTrailingComma", R"({"x":{"a":1,}})", "key must be a string at line 1 column 13"},
        Refused{"SkipObjectKeyNotString", R"({"x":{1:1}})", "key must be a string at line 1 column 7"},
        Refused{"SkipLeadingZero", R"({"x":01})", "invalid number at line 1 column 7"},
        Refused{"SkipMinusAlone", R"({"x":-})", "invalid number at line 1 column 7"},
        Refused{"SkipMinusAtEnd", R"({"x":-)", "invalid number at line 1 column 6"},
        Refused{"SkipDotNoDigit", R"({"x":1.})", "invalid number at line 1 column 8"},
        Refused{"SkipDotAtEnd", R"({"x":1.)", "invalid number at line 1 column 7"},
        Refused{"SkipExponentNoDigit", R"({"x":1e})", "invalid number at line 1 column 8"},
        Refused{"SkipExponentAtEnd", R"({"x":1e+)", "invalid number at line 1 column 8"},
        Refused{"SkipBadEscape", R"({"x":"\q"})", "invalid escape at line 1 column 8"},
        Refused{"SkipBadHex", R"({"x":"\u12G4"})", "invalid escape at line 1 column 11"},
        Refused{"SkipShortHex", R"({"x":"\u12)", "EOF while parsing a string at line 1 column 10"},
        Refused{"SkipControlCharacter", "{\"x\":\"a\tb\"}",
                "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
        Refused{"SkipMisspeltTrue", R"({"x":tru})", "expected ident at line 1 column 9"},
        Refused{"SkipEndInWord", R"({"x":nul)", "EOF while parsing a value at line 1 column 8"},
        Refused{"SkipEndInList", R"({"x":[1)", "EOF while parsing a list at line 1 column 7"},
        Refused{"SkipEndInObject", R"({"x":{"a":1)", "EOF while parsing an object at line 1 column 11"},
        Refused{"SkipEndAfterObjectComma", R"({"x":{"a":1,)", "EOF while parsing an object at line 1 column 12"},
        Refused{"SkipEndAfterListComma", R"({"x":[1,)", "EOF while parsing a value at line 1 column 8"},
        Refused{"SkipEndInString", R"({"x":"abc)", "EOF while parsing a string at line 1 column 9"},
        Refused{"SkipNoValue", R"({"x":@})", "expected value at line 1 column 6"},
        Refused{"SkipEndBeforeValue", R"({"x":)", "EOF while parsing a value at line 1 column 5"},
        // Read strings: escapes, surrogates, UTF-8, control characters.
        Refused{"LoneTrailingSurrogate", R"({"from":"\uDC00"})",
                "lone leading surrogate in hex escape at line 1 column 15"},
        Refused{"LeadingSurrogateAlone", R"({"from":"\uD800"})", "unexpected end of hex escape at line 1 column 16"},
        Refused{"LeadingSurrogateThenOtherEscape", R"({"from":"\uD800\n"})",
                "unexpected end of hex escape at line 1 column 17"},
        Refused{"LeadingSurrogateThenNonSurrogate", R"({"from":"\uD800\u0041"})",
                "lone leading surrogate in hex escape at line 1 column 21"},
        Refused{"LeadingSurrogateAtEnd", R"({"from":"\uD800)", "EOF while parsing a string at line 1 column 15"},
        Refused{"InvalidUtf8", "{\"from\":\"\xFF\"}", "invalid unicode code point at line 1 column 11"},
        Refused{"EncodedSurrogateIsNotUtf8", "{\"from\":\"\xED\xA0\x80\"}",
                "invalid unicode code point at line 1 column 13"},
        Refused{"OverlongIsNotUtf8", "{\"from\":\"\xC0\xAF\"}", "invalid unicode code point at line 1 column 12"},
        Refused{"InvalidUtf8InKey", "{\"\xFF\":1}", "invalid unicode code point at line 1 column 4"},
        Refused{"ControlCharacter", "{\"from\":\"a\tb\"}",
                "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
        Refused{"RawLineFeedInString", "{\"from\":\"a\nb\"}",
                "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        Refused{"BadEscape", R"({"from":"\x"})", "invalid escape at line 1 column 11"},
        Refused{"EndInString", R"({"from":"abc)", "EOF while parsing a string at line 1 column 12"},
        Refused{"EndAfterBackslash", R"({"from":"a\)", "EOF while parsing a string at line 1 column 11"},
        // Read numbers.
        Refused{"NumberOutOfRange", R"({"from":1e400})", "number out of range at line 1 column 13"},
        Refused{"NumberLeadingZero", R"({"from":00})", "invalid number at line 1 column 10"},
        Refused{"NumberDotAtEnd", R"({"from":1.)", "EOF while parsing a value at line 1 column 10"},
        Refused{"NumberMinusAtEnd", R"({"from":-)", "EOF while parsing a value at line 1 column 9"},
        Refused{"NumberExponentLetter", R"({"from":2ex})", "invalid number at line 1 column 11"}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// A read string joins a valid surrogate pair into one four-byte UTF-8 sequence. The skipped "x"
// holds a lone trailing and a lone leading surrogate and is still accepted, because skipped
// strings are not decoded.
TEST(ApiResponse, ValidSurrogatePairAndSkippedLoneSurrogate) {
  auto got = read_api_response(R"({"from":"\uD83D\uDE00","x":"\uDC00\uD800"})");
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_EQ(got->from, "\xF0\x9F\x98\x80");
  // A skipped string is not decoded: its bytes need not be UTF-8 either.
  EXPECT_TRUE(read_api_response("{\"x\":\"\xFF\xFE\"}").has_value());
}

// The second JsonReader argument is the nesting budget, which deserialize_api_response is given
// directly. Column 9 is the record's opening brace, the first point where the budget of 2 is
// exceeded. With a budget of 1, the reply's own brace at column 1 is refused.
TEST(ApiResponse, NestingBudgetStartsAt128PerReply) {
  // The reply and its record take two levels; a reader with only two refuses the record.
  JsonReader reader(R"({"info":{}})", 2);
  auto got = deserialize_api_response(reader);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text(), "recursion limit exceeded at line 1 column 9");
  // A fresh reader is needed because the first one has already stopped partway through its input.
  JsonReader one("{}", 1);
  EXPECT_EQ(deserialize_api_response(one).error().text(), "recursion limit exceeded at line 1 column 1");
  // The whole-body reader never runs out with the reply's own shape.
  EXPECT_TRUE(read_api_response(R"({"info":)" + kRecord + R"(,"data":)" + kRecord + "}").has_value());
}

// The 500000 open brackets nest far beyond the budget tested above. The body is still accepted, so
// skipping an unknown value draws neither on that budget nor on a stack frame per level.
TEST(ApiResponse, DeeplyNestedUnknownValueIsSkippedWithoutRecursion) {
  constexpr int kDepth = 500000;
  std::string body = R"({"telemetry":)";
  body.append(kDepth, '[');
  body.append(kDepth, ']');
  body += R"(,"info":)" + kRecord + "}";
  auto got = read_api_response(body);
  ASSERT_TRUE(got.has_value()) << got.error().text();
  // Parsing continues correctly after the deep value: the info member that follows it is still
  // read in full.
  EXPECT_EQ(got->info, record("2.1.1", "https://dl/x.msi"));

  // Unclosed at that depth: the end of the input is reported, not a crash.
  std::string open = R"({"telemetry":)";
  open.append(kDepth, '[');
  // Only `message` is compared, not text(), so this check does not fix the position, which here
  // would be column 500013.
  EXPECT_EQ(read_api_response(open).error().message, "EOF while parsing a list");
}

// `chosen` is nullopt when the reply carries no usable record.
struct Choice {
  const char* name;
  std::string body;
  std::optional<UpdateInfo> chosen;
};

class RecordChoice : public testing::TestWithParam<Choice> {};

// chosen_update_info takes the reply by value, hence the move. The rows show that it returns info
// whenever info is present and falls back to data otherwise.
TEST_P(RecordChoice, InfoBeforeData) {
  auto got = read_api_response(GetParam().body);
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_EQ(chosen_update_info(std::move(*got)), GetParam().chosen);
}

// InfoNullThenData shows that a null info counts as absent. InfoWinsOverForcedData shows that
// neither key order nor is_force_update affects the choice. CaseMismatchIsNoRecord shows that
// differently cased keys are skipped, leaving no record at all.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordChoice,
    testing::Values(
        Choice{"None", "{}", std::nullopt}, Choice{"BothNull", R"({"info":null,"data":null})", std::nullopt},
        Choice{"InfoOnly", R"({"info":)" + kRecord + "}", record("2.1.1", "https://dl/x.msi")},
        Choice{"DataOnly", R"({"data":)" + kForced + "}", record("3.0.0", "https://dl/y.msi", true)},
        Choice{"InfoNullThenData", R"({"info":null,"data":)" + kRecord + "}", record("2.1.1", "https://dl/x.msi")},
        Choice{"InfoWinsOverForcedData", R"({"data":)" + kForced + R"(,"info":)" + kRecord + "}",
               record("2.1.1", "https://dl/x.msi")},
        Choice{"CaseMismatchIsNoRecord", R"({"Info":)" + kRecord + R"(,"DATA":)" + kRecord + "}", std::nullopt}),
    [](const testing::TestParamInfo<Choice>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace updater
