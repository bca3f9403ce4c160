/*
 * Tests installer_file_name, which picks a local file name for a downloaded installer from the
 * response headers and the download address. A table-driven suite shows the order of choice: the
 * filename= value of the first Content-Disposition field, then the address's last segment, then
 * "update.exe". Separate tests cover addresses without a slash, duplicate and oddly cased fields,
 * NUL bytes, and a sweep of hostile names. That sweep checks that every result is one plain path
 * component.
 */
#include "updater/installer_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using updater::HttpHeaders;
using updater::installer_file_name;

// Every table address starts with this host, so only the path decides the address fallback.
constexpr const char* kHost = "https://downloads.example.com";

// Builds a header list with an unrelated Content-Type first, so the disposition field is never the
// only entry. An empty optional leaves the field out entirely.
HttpHeaders disposition(std::optional<std::string> value) {
  HttpHeaders h{{"Content-Type", "application/octet-stream"}};
  if (value) h.push_back({"Content-Disposition", *value});
  return h;
}

// One table row: optional header value, address path, and the expected name.
struct NameCase {
  std::optional<std::string> disposition;  // none: no such field
  std::string path;                        // what follows scheme and host
  std::string expected;
};

class InstallerNameTable : public testing::TestWithParam<NameCase> {};

TEST_P(InstallerNameTable, ChoosesName) {
  const auto& c = GetParam();
  EXPECT_EQ(installer_file_name(disposition(c.disposition), std::string(kHost) + c.path), c.expected);
}

// The rows show how the header is read: the value is split on every ';', even inside quotes, and
// each piece is trimmed. Only a piece beginning with exactly "filename=" counts, and the first
// such piece wins. For example, "attachment; filename=a;b.msi" splits into "attachment",
// "filename=a" and "b.msi", giving "a". For the address, the text after the last '/' is cut at '?'
// but not at '#'.
INSTANTIATE_TEST_SUITE_P(
    HeaderAndAddressRules, InstallerNameTable,
    testing::Values(
        NameCase{"attachment; filename=setup.msi", "/files/app.exe", "setup.msi"},
        NameCase{"attachment;filename=setup.msi", "/files/app.exe", "setup.msi"},
        NameCase{"filename=setup.msi ; size=12", "/files/app.exe", "setup.msi"},
        NameCase{"inline; filename=setup.msi", "/files/app.exe", "setup.msi"},
        NameCase{"attachment; filename=a.msi; filename=b.msi", "/files/app.exe", "a.msi"},
        NameCase{"attachment; filename=a;b.msi", "/files/app.exe", "a"},
        NameCase{"attachment; FILENAME=setup.msi", "/files/app.exe", "app.exe"},
        NameCase{"attachment; filename =setup.msi", "/files/app.exe", "app.exe"},
        NameCase{"attachment; filename*=UTF-8''setup.msi", "/files/app.exe", "app.exe"},
        NameCase{"attachment", "/files/app.exe", "app.exe"}, NameCase{std::nullopt, "/files/app.exe", "app.exe"},
        NameCase{std::nullopt, "/files/app.exe?v=2", "app.exe"},
        NameCase{std::nullopt, "/download?file=/files/app.exe", "app.exe"}, NameCase{std::nullopt, "/latest", "latest"},
        NameCase{std::nullopt, "/files/app.exe#top", "app.exe#top"},
        NameCase{std::nullopt, "/files/my%20app.exe", "my%20app.exe"}, NameCase{std::nullopt, "/files/", "update.exe"},
        NameCase{std::nullopt, "/files/?id=7", "update.exe"},
        // Quotes: all of them at both ends go, inner ones stay.
        NameCase{"attachment; filename=\"setup.msi\"", "/files/app.exe", "setup.msi"},
        NameCase{"attachment; filename=\"\"setup.msi\"\"", "/files/app.exe", "setup.msi"},
        NameCase{"attachment; filename=\"setup.msi", "/files/app.exe", "setup.msi"},
        NameCase{"attachment; filename=\"se\"tup.msi\"", "/files/app.exe", "se\"tup.msi"},
        // A semicolon inside quotes still splits.
        NameCase{"attachment; filename=\"a;b.msi\"", "/files/app.exe", "a"},
        // A blank after "=" stays part of the name; blanks around the piece go.
        NameCase{"attachment; filename= setup.msi", "/files/app.exe", " setup.msi"},
        NameCase{"attachment;\t filename=setup.msi \t", "/files/app.exe", "setup.msi"},
        NameCase{"filename=first.msi", "/files/app.exe", "first.msi"},
        NameCase{"attachment;; filename=x.msi", "/files/app.exe", "x.msi"},
        // Non-ASCII or control bytes make the whole field count as absent.
        NameCase{"attachment; filename=s\xc3\xa9tup.msi", "/files/app.exe", "app.exe"},
        NameCase{"attachment; filename=setup\x01.msi", "/files/app.exe", "app.exe"},
        NameCase{"", "/files/app.exe", "app.exe"},
        // Folder and drive parts never survive, from either source.
        NameCase{"attachment; filename=..\\..\\x.exe", "/files/app.exe", "x.exe"},
        NameCase{"attachment; filename=../x", "/files/app.exe", "x"},
        NameCase{"attachment; filename=/etc/passwd", "/files/app.exe", "passwd"},
        NameCase{"attachment; filename=a/b", "/files/app.exe", "b"},
        NameCase{"attachment; filename=C:setup.exe", "/files/app.exe", "setup.exe"},
        NameCase{"attachment; filename=C:\\Windows\\evil.exe", "/files/app.exe", "evil.exe"},
        NameCase{std::nullopt, "/files/a\\b\\c.exe", "c.exe"}, NameCase{std::nullopt, "/files/c:evil.exe", "evil.exe"},
        // A header name that leaves nothing usable gives way to the address, then update.exe.
        NameCase{"attachment; filename=", "/files/app.exe", "app.exe"},
        NameCase{"attachment; filename=\"\"", "/files/app.exe", "app.exe"},
        NameCase{"attachment; filename=..", "/files/app.exe", "app.exe"},
        NameCase{"attachment; filename=.", "/files/app.exe", "app.exe"},
        NameCase{"attachment; filename=\"../\"", "/files/app.exe", "app.exe"},
        NameCase{"attachment; filename=x/..", "/files/", "update.exe"},
        NameCase{std::nullopt, "/files/..", "update.exe"}, NameCase{std::nullopt, "/files/.", "update.exe"},
        NameCase{std::nullopt, "/files/..?x=1", "update.exe"}, NameCase{std::nullopt, "/files/a:", "update.exe"}));

// Without any '/' the whole address is used before the '?' cut. This is why "setup.exe?x=/y"
// yields "y": the last slash falls inside the query, leaving "y". An empty address falls back to
// "update.exe".
TEST(InstallerName, AddressWithoutSlashIsTakenWhole) {
  EXPECT_EQ(installer_file_name({}, "setup.exe"), "setup.exe");
  EXPECT_EQ(installer_file_name({}, ""), "update.exe");
  EXPECT_EQ(installer_file_name({}, "setup.exe?x=/y"), "y");
}

// A second disposition field is ignored even when the first field has no filename.
TEST(InstallerName, OnlyTheFirstDispositionFieldCounts) {
  HttpHeaders h{{"Content-Disposition", "attachment"}, {"Content-Disposition", "attachment; filename=second.msi"}};
  EXPECT_EQ(installer_file_name(h, "https://h/files/app.exe"), "app.exe");
}

// Header field names match case-insensitively, unlike the case-sensitive "filename=" key tested in
// the table.
TEST(InstallerName, FieldNameMatchesWithoutRegardToCase) {
  HttpHeaders h{{"CONTENT-disposition", "attachment; filename=setup.msi"}};
  EXPECT_EQ(installer_file_name(h, "https://h/files/app.exe"), "setup.msi");
}

// The explicit lengths (28 and 24) keep the embedded NUL, which the pointer-only string
// constructor would stop at.
TEST(InstallerName, NulBytesNeverReachTheName) {
  // A NUL cannot be part of a file name; the header check refuses it, and an address
  // name holding one is unusable.
  HttpHeaders h{{"Content-Disposition", std::string("attachment; filename=a\0b.exe", 28)}};
  EXPECT_EQ(installer_file_name(h, "https://h/files/app.exe"), "app.exe");
  EXPECT_EQ(installer_file_name({}, std::string("https://h/files/a\0pp.exe", 24)), "update.exe");
}

// Crosses every hostile header value with addresses that are themselves unusable or usable. Each
// of the 75 combinations must yield a non-empty name other than "." or "..". The name must also
// contain no separator, colon or NUL.
TEST(InstallerName, ResultIsAlwaysOnePlainComponent) {
  const char* hostile[] = {"../x", "/etc/passwd", "a/b",   "..",     ".",
                           "\\",   "/",           "a\\..", "..\\..", ":",
                           "x:..", "\"..\"",      "\"/\"", "\t..\t", "../../../../tmp/evil"};
  for (const char* v : hostile) {
    for (const char* addr : {"https://h/..", "https://h/", "..", "https://h/a/..\\..", "https://h/ok.exe"}) {
      const std::string name =
          installer_file_name({{"Content-Disposition", std::string("attachment; filename=") + v}}, addr);
      SCOPED_TRACE(std::string(v) + " / " + addr + " -> " + name);
      EXPECT_FALSE(name.empty());
      EXPECT_NE(name, ".");
      EXPECT_NE(name, "..");
      EXPECT_EQ(name.find_first_of("/\\:"), std::string::npos);
      EXPECT_EQ(name.find('\0'), std::string::npos);
    }
  }
}

}  // namespace
