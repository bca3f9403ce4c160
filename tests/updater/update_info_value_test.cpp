// The update record taken from an already parsed command argument: members visited in
// key order, the long-array rule, bare messages without positions.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "updater/update_info_value.h"

namespace updater {
namespace {

using nlohmann::json;

// Builds an UpdateInfo with its six fields in declaration order. The defaults (empty file type,
// not forced, no notes, no size) are what the reader gives when an object leaves those members
// out, so `record("v", "u")` matches the RequiredOnly row.
UpdateInfo record(std::string version, std::string url, std::string type = "", bool forced = false,
                  std::optional<std::string> notes = std::nullopt, std::optional<std::string> size = std::nullopt) {
  return UpdateInfo{std::move(version), std::move(url), std::move(type), forced, std::move(notes), std::move(size)};
}

// One table row. An empty `error` marks acceptance, and then `record` is the expected result. For
// the "Null" row that result is none, which is still a success.
struct Case {
  const char* name;
  std::string value;                 // the member's JSON text
  std::optional<UpdateInfo> record;  // when accepted
  std::string error;                 // when refused: the bare message
};

// An empty fixture: all the variation comes from the Case table.
class RecordFromValue : public testing::TestWithParam<Case> {};

// The row's text is parsed by nlohmann first, so the reader under test only ever sees an already
// parsed value. Its messages therefore carry no line or column.
TEST_P(RecordFromValue, ReadsOrRefusesWithTheBareMessage) {
  const Case& c = GetParam();
  auto got = optional_update_info_from_value(json::parse(c.value));
  if (c.error.empty()) {
    // On an unexpected refusal, the streamed message shows what the reader objected to.
    ASSERT_TRUE(got.has_value()) << got.error();
    // Compares the optional record itself. A null value that reads as none passes here, whereas a
    // refusal would have failed the assertion above.
    EXPECT_EQ(*got, c.record);
  } else {
    ASSERT_FALSE(got.has_value()) << c.value;
    // The message must match the whole bare text exactly, including the backquotes around numbers
    // and the quotes around strings.
    EXPECT_EQ(got.error(), c.error);
  }
}

// A plain nlohmann::json object keeps its keys sorted, so members are visited in ascending key
// order. That is why "notes" fails before "size", and "download_size" fills size before "size" or
// "file_size" reports the duplicate. A null file_size still counts as filling size. Null notes and
// size read as none, but a null file_type is refused. Unknown members such as "x" are skipped.
// Array rows are read element by element before their length is judged: `[1]` gives a type error,
// while `["v"]` gives invalid length 1. A string holding record text is not parsed again.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordFromValue,
    testing::Values(
        Case{"Null", "null", std::nullopt, ""},
        Case{"RequiredOnly", R"({"version":"v","download_url":"u"})", record("v", "u"), ""},
        Case{"PagesForm",
             R"({"version":"2","download_url":"u","file_type":"msi","is_force_update":true,"notes":null,"size":null})",
             record("2", "u", "msi", true), ""},
        Case{"SizeAlias", R"({"version":"v","download_url":"u","file_size":"3 MB","x":[1]})",
             record("v", "u", "", false, std::nullopt, "3 MB"), ""},
        Case{"ArrayTwo", R"(["v","u"])", record("v", "u"), ""},
        Case{"ArraySix", R"(["v","u","t",true,"n","s"])", record("v", "u", "t", true, "n", "s"), ""},
        Case{"EmptyObject", "{}", std::nullopt, "missing field `version`"},
        Case{"OnlyVersion", R"({"version":"v"})", std::nullopt, "missing field `download_url`"},
        Case{"CapitalKeysIgnored", R"({"Version":"v","download_url":"u"})", std::nullopt, "missing field `version`"},
        // Members are visited in ascending key order, whatever the page's text order.
        Case{"NotesBeforeSize", R"({"size":2,"notes":1,"version":"v","download_url":"u"})", std::nullopt,
             "invalid type: integer `1`, expected a string"},
        Case{"NotesBeforeSizeOtherOrder", R"({"notes":1,"size":2,"version":"v","download_url":"u"})", std::nullopt,
             "invalid type: integer `1`, expected a string"},
        Case{"DownloadSizeThenSize", R"({"size":5,"download_size":"1 MB","version":"v","download_url":"u"})",
             std::nullopt, "duplicate field `size`"},
        Case{"DownloadSizeNumberFirst", R"({"size":"1 MB","download_size":5,"version":"v","download_url":"u"})",
             std::nullopt, "invalid type: integer `5`, expected a string"},
        Case{"FileSizeNullCounts", R"({"size":"1","file_size":null,"version":"v","download_url":"u"})", std::nullopt,
             "duplicate field `size`"},
        Case{"DownloadSizeAndFileSize", R"({"file_size":"2","download_size":"1","version":"v","download_url":"u"})",
             std::nullopt, "duplicate field `size`"},
        Case{"TypeErrorBeforeMissingField", R"({"notes":5})", std::nullopt,
             "invalid type: integer `5`, expected a string"},
        Case{"FileTypeNull", R"({"file_type":null,"version":"v","download_url":"u"})", std::nullopt,
             "invalid type: null, expected a string"},
        Case{"ForceText", R"({"is_force_update":"true","version":"v","download_url":"u"})", std::nullopt,
             "invalid type: string \"true\", expected a boolean"},
        Case{"ForceOne", R"({"is_force_update":1,"version":"v","download_url":"u"})", std::nullopt,
             "invalid type: integer `1`, expected a boolean"},
        Case{"VersionFloat", R"({"version":2.5,"download_url":"u"})", std::nullopt,
             "invalid type: floating point `2.5`, expected a string"},
        Case{"UrlArray", R"({"version":"v","download_url":["u"]})", std::nullopt,
             "invalid type: sequence, expected a string"},
        Case{"ArrayEmpty", "[]", std::nullopt, "invalid length 0, expected struct UpdateInfo with 6 elements"},
        Case{"ArrayOne", R"(["v"])", std::nullopt, "invalid length 1, expected struct UpdateInfo with 6 elements"},
        Case{"ArrayOneNumber", "[1]", std::nullopt, "invalid type: integer `1`, expected a string"},
        Case{"ArraySeven", R"(["v","u","t",false,null,null,"extra"])", std::nullopt,
             "invalid length 7, expected fewer elements in array"},
        Case{"ArraySevenBadFirst", R"([1,"u","t",false,null,null,"extra"])", std::nullopt,
             "invalid type: integer `1`, expected a string"},
        Case{"ArrayNullFileType", R"(["v","u",null])", std::nullopt, "invalid type: null, expected a string"},
        Case{"Number", "5", std::nullopt, "invalid type: integer `5`, expected struct UpdateInfo"},
        Case{"Negative", "-5", std::nullopt, "invalid type: integer `-5`, expected struct UpdateInfo"},
        Case{"Float", "1.0", std::nullopt, "invalid type: floating point `1.0`, expected struct UpdateInfo"},
        Case{"Bool", "false", std::nullopt, "invalid type: boolean `false`, expected struct UpdateInfo"},
        Case{"TextHoldingARecord", R"("{\"version\":\"v\",\"download_url\":\"u\"}")", std::nullopt,
             R"(invalid type: string "{\"version\":\"v\",\"download_url\":\"u\"}", expected struct UpdateInfo)"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Gives none when the arguments are not an object, when the key is missing, or when the member is
// null. Otherwise it reads the member as a record and ignores the other members.
TEST(UpdateInfoArgument, AbsentNullOrNotAnObjectIsNone) {
  EXPECT_EQ(optional_update_info_argument(json::object(), "update").value(), std::nullopt);
  EXPECT_EQ(optional_update_info_argument(json{{"update", nullptr}}, "update").value(), std::nullopt);
  // An array of arguments gives none: the array form applies to the member's value, never to the
  // arguments themselves.
  EXPECT_EQ(optional_update_info_argument(json::array({1, 2}), "update").value(), std::nullopt);
  EXPECT_EQ(optional_update_info_argument(json(nullptr), "update").value(), std::nullopt);
  // Keys match case-sensitively, so "Update" is simply absent. Its wrongly typed value is never
  // looked at and causes no error.
  EXPECT_EQ(optional_update_info_argument(json{{"Update", 5}}, "update").value(), std::nullopt);
  auto got = optional_update_info_argument(json::parse(R"({"update":{"version":"v","download_url":"u"},"other":1})"),
                                           "update");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, record("v", "u"));
}

}  // namespace
}  // namespace updater
