// The update record read from JSON text: object and array forms, aliases, defaults, the
// optional null form, and every refusal with its exact message and position.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "updater/json_reader.h"
#include "updater/update_info_reader.h"

namespace updater {
namespace {

// Builds the expected record with arguments in the same order as the six positions of the array
// form (version, download_url, file_type, is_force_update, notes, size). The defaults are what an
// absent field reads as: an empty type, false, and no notes or size, as the RequiredOnly case
// shows.
UpdateInfo record(std::string version, std::string url, std::string type = "", bool forced = false,
                  std::optional<std::string> notes = std::nullopt, std::optional<std::string> size = std::nullopt) {
  return UpdateInfo{std::move(version), std::move(url), std::move(type), forced, std::move(notes), std::move(size)};
}

// One accepted input and the record it must give. name becomes the gtest case name through the
// lambda at the end of the instantiation, so it must be unique and hold only letters, digits and
// underscores.
struct Accepted {
  const char* name;
  std::string text;
  UpdateInfo expected;
};

class RecordAccepted : public testing::TestWithParam<Accepted> {};

// Each case checks both the record that is read and where the reader stops. So a reader that
// skipped trailing whitespace, or stopped short of the closing bracket, fails here even when the
// fields are right.
TEST_P(RecordAccepted, ReadsTheRecordAndStopsAfterIt) {
  const Accepted& c = GetParam();
  JsonReader reader(c.text);
  auto got = deserialize_update_info(reader);
  // gtest evaluates the streamed message only when the assertion fails, so error() is touched only
  // when there is no value.
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_EQ(*got, c.expected);
  // The reader stands just after the closing bracket: only trailing whitespace is left.
  const auto closing = c.text.find_last_of("}]");
  EXPECT_EQ(reader.offset(), closing + 1);
}

// The two required members without braces, 32 bytes long. With the opening brace in front of it,
// the next byte is column 34, which is how the column numbers in the tables below are derived.
const std::string kV = R"("version":"v","download_url":"u")";

INSTANTIATE_TEST_SUITE_P(
    Table, RecordAccepted,
    testing::Values(
        Accepted{"RequiredOnly", R"({"version":"2.1.1","download_url":"https://x/y.msi"})",
                 record("2.1.1", "https://x/y.msi")},
        Accepted{"AnyKeyOrderAndWhitespace",
                 " \t\r\n{ \"download_url\" :\t\"u\" ,\r\n\"notes\"\n:\n\"a\\nb\" , \"version\":\"v\" } ",
                 record("v", "u", "", false, "a\nb")},
        Accepted{
            "AllSix",
            R"({"version":"3","download_url":"u","file_type":"nsis","is_force_update":true,"notes":"n","size":"12 MB"})",
            record("3", "u", "nsis", true, "n", "12 MB")},
        Accepted{"SizeAsFileSize", "{" + kV + R"(,"file_size":"3 MB"})",
                 record("v", "u", "", false, std::nullopt, "3 MB")},
        Accepted{"SizeAsDownloadSize", "{" + kV + R"(,"download_size":"4 MB"})",
                 record("v", "u", "", false, std::nullopt, "4 MB")},
        Accepted{"SizeNullIsNone", "{" + kV + R"(,"size":null,"notes":null})", record("v", "u")},
        Accepted{"EmptyTextsAreTexts", R"({"version":"","download_url":"","notes":"","size":""})",
                 record("", "", "", false, "", "")},
        Accepted{"ForceFalse", "{" + kV + R"(,"is_force_update":false})", record("v", "u")},
        Accepted{"OtherCaseKeysIgnored", "{" + kV + R"(,"Size":5,"FILE_TYPE":null,"Notes":[1],"":{}})",
                 record("v", "u")},
        Accepted{"EscapedKeyIsTheKey", "{" + kV + R"(,"\u0073ize":"1 KB"})",
                 record("v", "u", "", false, std::nullopt, "1 KB")},
        Accepted{"IgnoredDeepValueSkipped",
                 R"({"x":[{"a":[[{},[]],{"b":{"c":[null,true,-1.5e3,"s\"]"]}}]},[]],)" + kV + "}", record("v", "u")},
        Accepted{"IgnoredKeyRepeats", "{\"x\":1,\"x\":2," + kV + "}", record("v", "u")},
        Accepted{"IgnoredValueNotCheckedForUtf8", "{\"x\":\"\xFF\\uDC00\"," + kV + "}", record("v", "u")},
        Accepted{"EscapesDecoded", R"({"version":"\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00","download_url":"u"})",
                 record("\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80", "u")},
        Accepted{"ArrayTwo", R"(["v","u"])", record("v", "u")},
        Accepted{"ArrayThree", R"(["v","u","msi"])", record("v", "u", "msi")},
        Accepted{"ArraySix", R"([ "v" , "u","inno",true,null,"5 MB" ])",
                 record("v", "u", "inno", true, std::nullopt, "5 MB")},
        Accepted{"ArrayNotesNull", R"(["v","u","t",false,null])", record("v", "u", "t")}),
    [](const testing::TestParamInfo<Accepted>& info) { return std::string(info.param.name); });

// One refused input and the complete error text it must produce.
struct Refused {
  const char* name;
  std::string text;
  std::string error;  // the whole error text, position included
};

class RecordRefused : public testing::TestWithParam<Refused> {};

TEST_P(RecordRefused, GivesTheExactError) {
  const Refused& c = GetParam();
  JsonReader reader(c.text);
  auto got = deserialize_update_info(reader);
  // The input is streamed on failure so an unexpected acceptance shows which text got through.
  ASSERT_FALSE(got.has_value()) << "accepted: " << c.text;
  EXPECT_EQ(got.error().text(), c.error);
}

// Each position is the line and 1-based column of the last byte consumed. In TrailingComma the
// comma is column 34 and the brace that draws the error is column 35. For empty input the column
// is 0. In FileTypeNull, null fills columns 47 to 50, so the error is at 50. The three size keys
// share one slot, so a later alias is a duplicate even after null. ArrayOne's message still names
// 6 elements, although two are enough. After a sixth element, a comma and the next byte are read
// before trailing characters are reported: in ArraySeven that byte is the 1 at column 30. A
// field's type error comes before bytes that follow it, as FieldErrorBeatsTrailingBytes shows.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordRefused,
    testing::Values(
        // Missing fields: positioned just after the closing brace.
        Refused{"Empty", "{}", "missing field `version` at line 1 column 2"},
        Refused{"NoUrl", R"({"version":"v"})", "missing field `download_url` at line 1 column 15"},
        Refused{"NoVersion", R"({"download_url":"u"})", "missing field `version` at line 1 column 20"},
        Refused{"NeitherNamesVersion", R"({"notes":"n"})", "missing field `version` at line 1 column 13"},
        Refused{"CapitalVersionIgnored", R"({"Version":"v","VERSION":"w","download_url":"u"})",
                "missing field `version` at line 1 column 48"},
        Refused{"MissingOnSecondLine", "{\n  \"version\": \"v\"\n}", "missing field `download_url` at line 3 column 1"},
        // Duplicates: the second key is refused before its value is read.
        Refused{"DuplicateVersionWrongType", R"({"version":"v","version":5})",
                "duplicate field `version` at line 1 column 24"},
        Refused{"DuplicateSizeAfterNull", "{" + kV + R"(,"size":null,"file_size":"1"})",
                "duplicate field `size` at line 1 column 57"},
        Refused{"DuplicateSizeAliases", R"({"download_size":"1","file_size":"2"})",
                "duplicate field `size` at line 1 column 32"},
        Refused{"DuplicateNotes", R"({"notes":null,"notes":"x"})", "duplicate field `notes` at line 1 column 21"},
        Refused{"DuplicateForce", R"({"is_force_update":true,"is_force_update":true})",
                "duplicate field `is_force_update` at line 1 column 41"},
        Refused{"DuplicateKeyWhitespaceCounted", "{\"file_type\":\"a\",\"file_type\"  \n  :1}",
                "duplicate field `file_type` at line 2 column 2"},
        Refused{"DuplicateTakesClosingBrace", R"({"version":"v","version" })",
                "duplicate field `version` at line 1 column 26"},
        Refused{"DuplicateEscapedSize", R"({"size":"1","si\u007ae":"2"})",
                "duplicate field `size` at line 1 column 23"},
        // Type errors: just after a scalar, at an opening bracket.
        Refused{"FileTypeNull", "{" + kV + R"(,"file_type":null})",
                "invalid type: null, expected a string at line 1 column 50"},
        Refused{"ForceNull", "{" + kV + R"(,"is_force_update":null})",
                "invalid type: null, expected a boolean at line 1 column 56"},
        Refused{"ForceString", "{" + kV + R"(,"is_force_update":"true"})",
                "invalid type: string \"true\", expected a boolean at line 1 column 58"},
        Refused{"ForceOne", "{" + kV + R"(,"is_force_update":1})",
                "invalid type: integer `1`, expected a boolean at line 1 column 53"},
        Refused{"SizeNumber", "{" + kV + R"(,"size":1024})",
                "invalid type: integer `1024`, expected a string at line 1 column 45"},
        Refused{"NotesFloat", "{" + kV + R"(,"notes":-2.50})",
                "invalid type: floating point `-2.5`, expected a string at line 1 column 47"},
        Refused{"VersionArrayAtBracket", R"({"version":[1]})",
                "invalid type: sequence, expected a string at line 1 column 11"},
        Refused{"VersionObjectAtBracket", R"({"version": {"a":1}})",
                "invalid type: map, expected a string at line 1 column 12"},
        Refused{"UrlFalse", R"({"version":"v","download_url":false})",
                "invalid type: boolean `false`, expected a string at line 1 column 35"},
        Refused{"RecordIsString", R"("{}")",
                "invalid type: string \"{}\", expected struct UpdateInfo at line 1 column 4"},
        Refused{"RecordIsNull", "null", "invalid type: null, expected struct UpdateInfo at line 1 column 4"},
        Refused{"RecordIsNumber", " 7 ", "invalid type: integer `7`, expected struct UpdateInfo at line 1 column 2"},
        Refused{"Nothing", "", "EOF while parsing a value at line 1 column 0"},
        Refused{"OnlyWhitespace", " \n ", "EOF while parsing a value at line 2 column 1"},
        Refused{"NoValue", "@", "expected value at line 1 column 1"},
        // Misspelt words.
        Refused{"MisspeltFalse", R"({"is_force_update":fals})", "expected ident at line 1 column 24"},
        Refused{"EndInsideTrue", R"({"is_force_update":tr)", "EOF while parsing a value at line 1 column 21"},
        Refused{"MisspeltNullNotes", R"({"notes":nil})", "expected ident at line 1 column 11"},
        Refused{"MisspeltNullInString", R"({"version":nul})", "expected ident at line 1 column 15"},
        // Array form.
        Refused{"ArrayEmpty", "[]", "invalid length 0, expected struct UpdateInfo with 6 elements at line 1 column 2"},
        Refused{"ArrayOne", R"(["v"])",
                "invalid length 1, expected struct UpdateInfo with 6 elements at line 1 column 5"},
        Refused{"ArrayOneSpaced", "[ \"v\" ]",
                "invalid length 1, expected struct UpdateInfo with 6 elements at line 1 column 7"},
        Refused{"ArraySeven", R"(["v","u","t",false,null,null,1])", "trailing characters at line 1 column 30"},
        Refused{"ArraySixTrailingComma", R"(["v","u","t",false,null,null,])", "trailing comma at line 1 column 30"},
        Refused{"ArraySixCommaAtEnd", R"(["v","u","t",false,null,null,)", "trailing characters at line 1 column 29"},
        Refused{"ArraySixThenByte", R"(["v","u","t",false,null,null x])", "trailing characters at line 1 column 30"},
        Refused{"ArrayNullFileType", R"(["v","u",null])", "invalid type: null, expected a string at line 1 column 13"},
        Refused{"ArrayNotesNumber", R"(["v","u","t",false,5])",
                "invalid type: integer `5`, expected a string at line 1 column 20"},
        Refused{"ArrayFirstNotText", R"([1])", "invalid type: integer `1`, expected a string at line 1 column 2"},
        Refused{"ArrayTrailingCommaEarly", R"(["v","u",])", "trailing comma at line 1 column 10"},
        Refused{"ArrayMissingComma", R"(["v" "u"])", "expected `,` or `]` at line 1 column 6"},
        Refused{"ArrayLeadingComma", R"([,"v"])", "expected value at line 1 column 2"},
        Refused{"ArrayUnclosed", R"(["v","u")", "EOF while parsing a list at line 1 column 8"},
        Refused{"ArrayEndsAfterComma", R"(["v",)", "EOF while parsing a value at line 1 column 5"},
        // Object syntax.
        Refused{"TrailingComma", "{" + kV + ",}", "trailing comma at line 1 column 35"},
        Refused{"KeyNotString", R"({version:"v"})", "key must be a string at line 1 column 2"},
        Refused{"LeadingComma", R"({,"version":"v"})", "key must be a string at line 1 column 2"},
        Refused{"MissingColon", R"({"version" "v"})", "expected `:` at line 1 column 12"},
        Refused{"MissingComma", R"({"version":"v" "download_url":"u"})", "expected `,` or `}` at line 1 column 16"},
        Refused{"EndBeforeColon", R"({"version")", "EOF while parsing an object at line 1 column 10"},
        Refused{"EndBeforeValue", R"({"version":)", "EOF while parsing a value at line 1 column 11"},
        Refused{"EndAfterMember", R"({"version":"v")", "EOF while parsing an object at line 1 column 14"},
        Refused{"EndAfterComma", R"({"version":"v",)", "EOF while parsing a value at line 1 column 15"},
        Refused{"EndInKey", R"({"vers)", "EOF while parsing a string at line 1 column 6"},
        Refused{"IgnoredValueMalformed", R"({"x":[1,}, "version":"v"})", "expected value at line 1 column 9"},
        Refused{"IgnoredValueUnclosed", R"({"x":{"a":[)", "EOF while parsing a list at line 1 column 11"},
        Refused{"FieldErrorBeatsTrailingBytes", R"({"version":5 x)",
                "invalid type: integer `5`, expected a string at line 1 column 12"}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// The optional form: null gives none; every other value goes to the record reader.
struct OptionalCase {
  // The gtest case name, under the same naming limits as in the other tables.
  const char* name;
  std::string text;
  std::optional<UpdateInfo> record;  // when accepted
  std::string error;                 // when refused
};

class OptionalRecord : public testing::TestWithParam<OptionalCase> {};

// An empty error string marks a case that must be accepted, so no refusal case can expect an empty
// message.
TEST_P(OptionalRecord, NullOrRecordOrError) {
  const OptionalCase& c = GetParam();
  JsonReader reader(c.text);
  auto got = optional_update_info_from_json(reader);
  if (c.error.empty()) {
    ASSERT_TRUE(got.has_value()) << got.error().text();
    // Compares the optionals, so a Null case passes only if the result holds no record at all.
    EXPECT_EQ(*got, c.record);
  } else {
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().text(), c.error);
  }
}

// Only the four letters of null are read. Whatever follows is left to the caller, which is why
// "null}x" is accepted. A misspelling is reported at the first wrong letter: in nill that is the i
// at column 2. Any value other than null draws the same "expected struct UpdateInfo" message as
// the record reader, placed at the value's last byte.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionalRecord,
    testing::Values(OptionalCase{"Null", "null", std::nullopt, ""},
                    OptionalCase{"NullAfterWhitespace", " \r\n\tnull", std::nullopt, ""},
                    OptionalCase{"NullLeavesWhatFollows", "null}x", std::nullopt, ""},
                    OptionalCase{"Record", "{" + kV + "}", record("v", "u"), ""},
                    OptionalCase{"EndInsideNull", "nul", std::nullopt, "EOF while parsing a value at line 1 column 3"},
                    OptionalCase{"MisspeltNull", "nulx", std::nullopt, "expected ident at line 1 column 4"},
                    OptionalCase{"MisspeltNullEarly", "nill", std::nullopt, "expected ident at line 1 column 2"},
                    OptionalCase{"Nothing", "", std::nullopt, "EOF while parsing a value at line 1 column 0"},
                    OptionalCase{"String", R"("x")", std::nullopt,
                                 "invalid type: string \"x\", expected struct UpdateInfo at line 1 column 3"},
                    OptionalCase{"Number", "5", std::nullopt,
                                 "invalid type: integer `5`, expected struct UpdateInfo at line 1 column 1"},
                    OptionalCase{"True", "true", std::nullopt,
                                 "invalid type: boolean `true`, expected struct UpdateInfo at line 1 column 4"},
                    OptionalCase{"NegativeFloat", "-1.5", std::nullopt,
                                 "invalid type: floating point `-1.5`, expected struct UpdateInfo at line 1 column 4"}),
    [](const testing::TestParamInfo<OptionalCase>& info) { return std::string(info.param.name); });

// The index is the slot a key fills. All three size spellings map to one slot, which is what makes
// the alias duplicates above refused. Anything that differs by case, spacing or an extra byte is
// ignored.
TEST(UpdateInfoFieldIndex, MapsTheEightKeysAndIgnoresTheRest) {
  EXPECT_EQ(update_info_field_index("version"), UpdateInfoField::version);
  EXPECT_EQ(update_info_field_index("download_url"), UpdateInfoField::download_url);
  EXPECT_EQ(update_info_field_index("file_type"), UpdateInfoField::file_type);
  EXPECT_EQ(update_info_field_index("is_force_update"), UpdateInfoField::is_force_update);
  EXPECT_EQ(update_info_field_index("notes"), UpdateInfoField::notes);
  EXPECT_EQ(update_info_field_index("size"), UpdateInfoField::size);
  EXPECT_EQ(update_info_field_index("download_size"), UpdateInfoField::size);
  EXPECT_EQ(update_info_field_index("file_size"), UpdateInfoField::size);
  for (const char* other : {"", "Version", "VERSION", "size ", " size", "sizes", "info", "version\n"})
    EXPECT_EQ(update_info_field_index(other), UpdateInfoField::ignore) << other;
  // The view has length 5 with a NUL as its last byte. It is ignored, so keys are compared by
  // their full length and not cut at the NUL.
  EXPECT_EQ(update_info_field_index(std::string_view("size\0", 5)), UpdateInfoField::ignore);
  // This is the name that appears after "expected" in the record-level type and length errors
  // above.
  EXPECT_EQ(update_info_expecting(), "struct UpdateInfo");
}

// The second JsonReader argument is a nesting budget. With 1, the record's own opening brace
// already exceeds it, so the error sits at column 1.
TEST(UpdateInfoReader, RecursionBudgetCountsTheRecordsLevel) {
  const std::string text = "{" + kV + "}";
  JsonReader reader(text, 1);
  auto got = deserialize_update_info(reader);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text(), "recursion limit exceeded at line 1 column 1");

  // The level is given back: two records in a row on one budget of 2 both read.
  JsonReader twice(R"(["a","b"] ["c","d"])", 2);
  // With a budget of 2, a record whose fields are all scalars reads. If the first read kept its
  // level, the second would be left with the 1 shown above to be refused.
  ASSERT_TRUE(deserialize_update_info(twice).has_value());
  ASSERT_TRUE(deserialize_update_info(twice).has_value());
}

// The reader gets its default budget, yet the ignored value nests 200000 levels deep. Success
// shows that skipping draws nothing from the budget.
TEST(UpdateInfoReader, IgnoredValuesTakeNoBudgetAndNoStack) {
  // Far deeper than the budget and than any call stack would allow if skipping recursed.
  constexpr int kDepth = 200000;
  std::string text = "{\"deep\":";
  // Even levels open an array and odd levels open an object with key k, so the nesting alternates
  // between the two.
  for (int i = 0; i < kDepth; ++i) text += i % 2 ? "{\"k\":" : "[";
  text += "0";
  // Closes from the innermost level outward. The same parity then picks the matching closer: level
  // 199999 is odd, so the first closer is a brace.
  for (int i = kDepth - 1; i >= 0; --i) text += i % 2 ? "}" : "]";
  // The required fields come after the deep value, so the record reads only if the skip ends
  // exactly at the outermost closer.
  text += "," + kV + "}";
  JsonReader reader(text);
  auto got = deserialize_update_info(reader);
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_EQ(*got, record("v", "u"));
}

}  // namespace
}  // namespace updater
