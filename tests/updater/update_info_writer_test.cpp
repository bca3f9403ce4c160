// The record as written for the pages, and that every written record reads back equal
// through both readers (JSON text, and a parsed command argument).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "updater/api_response.h"
#include "updater/json_reader.h"
#include "updater/update_info.h"
#include "updater/update_info_reader.h"
#include "updater/update_info_value.h"

namespace updater {
namespace {

// The empty record writes empty strings, false, and null for both absent optionals. The length
// check also catches any stray whitespace the writer might add.
TEST(UpdateInfoWriter, EmptyRecordIsExactly96Characters) {
  const std::string text = update_info_to_json(UpdateInfo{});
  EXPECT_EQ(text,
            R"({"version":"","download_url":"","file_type":"","is_force_update":false,"notes":null,"size":null})");
  EXPECT_EQ(text.size(), 96u);
}

// Keys come out in field order, not sorted. The space, `&`, `?` and `#` in the address are written
// as they are; only the newlines in the notes are escaped.
TEST(UpdateInfoWriter, AllSixKeysInFieldOrder) {
  UpdateInfo info{"2.1.1",  "https://dl.example/a b/x.msi?sig=1&v=2#frag", "msi", true, "Fixes:\n- one\n- two",
                  "12.5 MB"};
  EXPECT_EQ(update_info_to_json(info),
            R"({"version":"2.1.1","download_url":"https://dl.example/a b/x.msi?sig=1&v=2#frag",)"
            R"("file_type":"msi","is_force_update":true,"notes":"Fixes:\n- one\n- two","size":"12.5 MB"})");
  // A reset optional is written as null, not as an empty string.
  info.notes.reset();
  info.is_force_update = false;
  EXPECT_EQ(update_info_to_json(info),
            R"({"version":"2.1.1","download_url":"https://dl.example/a b/x.msi?sig=1&v=2#frag",)"
            R"("file_type":"msi","is_force_update":false,"notes":null,"size":"12.5 MB"})");
}

// Both aliases fill the same size field, and the writer knows only the "size" key, so the alias
// name is not kept.
TEST(UpdateInfoWriter, SizeReadUnderAnAliasIsWrittenAsSize) {
  for (const char* key : {"download_size", "file_size"}) {
    const std::string text = std::string(R"({"version":"v","download_url":"u",")") + key + R"(":"7"})";
    JsonReader reader(text);
    auto info = deserialize_update_info(reader);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(update_info_to_json(*info),
              R"({"version":"v","download_url":"u","file_type":"","is_force_update":false,"notes":null,"size":"7"})");
  }
}

// The appending form adds after the text already present: the existing "[" stays at the front.
TEST(UpdateInfoWriter, AppendsToWhatIsThere) {
  std::string out = "[";
  update_info_to_json(UpdateInfo{}, out);
  EXPECT_EQ(out.substr(0, 12), R"([{"version":)");
}

// None is written as the bare word null. A record is written exactly as the non-optional writer
// writes it.
TEST(UpdateInfoWriter, OptionalRecordIsNullOrTheRecord) {
  EXPECT_EQ(optional_update_info_to_json(std::nullopt), "null");
  EXPECT_EQ(optional_update_info_to_json(UpdateInfo{}), update_info_to_json(UpdateInfo{}));
}

// One row: the raw text, and the exact output including its surrounding quotes.
struct Escape {
  std::string text;
  std::string written;
};

// Shown in test names as the expected text, with bytes outside printable ASCII as \xNN.
void PrintTo(const Escape& e, std::ostream* os) {
  // GoogleTest finds this PrintTo by argument lookup when it shows a parameter. Printable ASCII
  // goes out unchanged; any other byte is written as hex.
  for (unsigned char c : e.written) {
    if (c >= 0x20 && c < 0x7f) {
      *os << c;
    } else {
      // For example, byte 0xC3 gives kHex[12] and kHex[3], printed as `\xC3`.
      static constexpr char kHex[] = "0123456789ABCDEF";
      *os << "\\x" << kHex[c >> 4] << kHex[c & 15];
    }
  }
}

class StringEscaping : public testing::TestWithParam<Escape> {};

TEST_P(StringEscaping, OnlyQuoteBackslashAndControlsAreEscaped) {
  std::string out;
  append_json_string(GetParam().text, out);
  EXPECT_EQ(out, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Table, StringEscaping,
                         testing::Values(Escape{"", R"("")"}, Escape{"\"", R"("\"")"}, Escape{"\\", R"("\\")"},
                                         Escape{"\b", R"("\b")"}, Escape{"\t", R"("\t")"}, Escape{"\n", R"("\n")"},
                                         Escape{"\f", R"("\f")"}, Escape{"\r", R"("\r")"},
                                         Escape{std::string(1, '\0'), R"("\u0000")"}, Escape{"\x01", R"("\u0001")"},
                                         Escape{"\x1b", R"("\u001b")"}, Escape{"\x1f", R"("\u001f")"},
                                         Escape{"/", R"("/")"}, Escape{"\x7f", "\"\x7f\""},
                                         Escape{"\xC3\xA9", "\"\xC3\xA9\""}, Escape{"\xE2\x80\xA8", "\"\xE2\x80\xA8\""},
                                         Escape{"a\"b\\c\nd\x01"
                                                "e",
                                                R"("a\"b\\c\nd\u0001e")"},
                                         Escape{"https://x/y?a=1&b=<2>#f", R"("https://x/y?a=1&b=<2>#f")"}),
                         [](const testing::TestParamInfo<Escape>& info) {
                           // Rows are named by their index because the expected texts hold
                           // characters that test names do not allow.
                           return "Case" + std::to_string(info.index);
                         });

// Records with texts that exercise every escape and multi-byte characters.
std::vector<UpdateInfo> tricky_records() {
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  return {
      UpdateInfo{},
      UpdateInfo{"2.1.1", "https://dl/x.msi", "msi", true, "n", "1 MB"},
      UpdateInfo{"", "", "", false, "", ""},
      UpdateInfo{controls, "\"\\/", "\x7f", false, "line1\nline2\r\n\ttab", std::nullopt},
      UpdateInfo{"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x80\xA8\xE2\x80\xA9", "nsis", true, std::nullopt,
                 "\xEF\xBB\xBF"},
  };
}

// Writes each record, reads it back from the text, and checks that nothing follows the value. It
// then embeds the same text as both "info" and "data" in a reply to check the reply reader's path
// as well.
TEST(UpdateInfoRoundTrip, TextReaderGivesAnEqualRecord) {
  for (const UpdateInfo& info : tricky_records()) {
    const std::string text = update_info_to_json(info);
    JsonReader reader(text);
    auto back = deserialize_update_info(reader);
    ASSERT_TRUE(back.has_value()) << text << ": " << back.error().text();
    EXPECT_EQ(*back, info) << text;
    EXPECT_TRUE(reader.end().has_value());
    // And inside a reply, under both members.
    auto reply =
        read_api_response(std::string(R"({"info":)").append(text).append(R"(,"data":)").append(text).append("}"));
    ASSERT_TRUE(reply.has_value()) << reply.error().text();
    EXPECT_EQ(reply->info, info);
    EXPECT_EQ(reply->data, info);
  }
}

// Reads through nlohmann's parsed value instead of the text reader. Both readers must agree with
// the writer on every escape.
TEST(UpdateInfoRoundTrip, ParsedValueReaderGivesAnEqualRecord) {
  for (const UpdateInfo& info : tricky_records()) {
    const std::string text = update_info_to_json(info);
    const auto value = nlohmann::json::parse(text);
    auto back = update_info_from_value(value);
    ASSERT_TRUE(back.has_value()) << text << ": " << back.error();
    EXPECT_EQ(*back, info);
  }
}

// The ordered value keeps insertion order, so its dump must match the writer byte for byte,
// escapes included.
TEST(UpdateInfoRoundTrip, OrderedValueDumpsToTheSameText) {
  for (const UpdateInfo& info : tricky_records())
    EXPECT_EQ(update_info_to_ordered_json(info).dump(), update_info_to_json(info));
}

// Changing the copy's notes and version leaves the original untouched, so the clone shares no text
// with it.
TEST(UpdateInfo, CloneIsEqualAndIndependent) {
  UpdateInfo original{"1", "u", "exe", true, "n", std::nullopt};
  UpdateInfo copy = clone_update_info(original);
  EXPECT_EQ(copy, original);
  copy.notes->append("changed");
  copy.version = "2";
  EXPECT_EQ(original.notes, "n");
  EXPECT_EQ(original.version, "1");
  EXPECT_FALSE(copy.size.has_value());
}

// Absent notes and empty notes are different records, and the writer shows the difference as null
// versus "".
TEST(UpdateInfo, NoneAndEmptyTextDiffer) {
  UpdateInfo none;
  UpdateInfo empty;
  empty.notes = "";
  EXPECT_NE(none, empty);
  EXPECT_NE(update_info_to_json(none), update_info_to_json(empty));
}

}  // namespace
}  // namespace updater
