#include "platform/autostart_entry.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/temp_dir.h"

namespace fs = std::filesystem;
using platform::delete_autostart_entry;
using platform::read_autostart_entry;
using platform::write_autostart_entry;

namespace {

constexpr const char* kMissing = "No such file or directory (os error 2)";
constexpr const char* kInvalid = "Invalid argument (os error 22)";

// Points XDG_CONFIG_HOME at a fresh temporary folder for the test's duration.
class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_)
      setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  fs::path entry(const std::string& name) const { return root_ / "autostart" / (name + ".desktop"); }
  static std::string slurp(const fs::path& p) { return test_support::read_file(p); }
  static void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::vector<std::string> files_in_autostart() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root_ / "autostart")) names.push_back(e.path().filename().string());
    return names;
  }

  test_support::TempDir tmp_{"ombra-autostart"};
  const fs::path root_ = tmp_.path();
  std::optional<std::string> saved_;
};

TEST_F(AutostartTest, EnableReadDisableRoundTrip) {
  // Nothing there yet: read and delete both report the missing entry.
  EXPECT_EQ(read_autostart_entry("Ombravista").error().message, kMissing);
  EXPECT_EQ(delete_autostart_entry("Ombravista").error().message, kMissing);

  ASSERT_TRUE(write_autostart_entry("Ombravista", "/opt/Ombra Vista/bin/ombravista"));
  EXPECT_EQ(slurp(entry("Ombravista")),
            "[Desktop Entry]\nType=Application\nName=Ombravista\n"
            "Exec=\"/opt/Ombra Vista/bin/ombravista\"\n");
  EXPECT_EQ(read_autostart_entry("Ombravista").value(), "\"/opt/Ombra Vista/bin/ombravista\"");

  // Enabling twice leaves one entry with the same data and no temporary files behind.
  ASSERT_TRUE(write_autostart_entry("Ombravista", "/opt/Ombra Vista/bin/ombravista"));
  EXPECT_EQ(files_in_autostart(), std::vector<std::string>{"Ombravista.desktop"});
  EXPECT_EQ(read_autostart_entry("Ombravista").value(), "\"/opt/Ombra Vista/bin/ombravista\"");

  // Replacing points the entry at the new path.
  ASSERT_TRUE(write_autostart_entry("Ombravista", "/usr/bin/ombravista"));
  EXPECT_EQ(read_autostart_entry("Ombravista").value(), "\"/usr/bin/ombravista\"");

  ASSERT_TRUE(delete_autostart_entry("Ombravista"));
  EXPECT_FALSE(fs::exists(entry("Ombravista")));
  EXPECT_EQ(read_autostart_entry("Ombravista").error().message, kMissing);
  EXPECT_EQ(delete_autostart_entry("Ombravista").error().message, kMissing);
}

TEST_F(AutostartTest, EntriesAreKeptApartByName) {
  ASSERT_TRUE(write_autostart_entry("Ombravista", "/a"));
  ASSERT_TRUE(write_autostart_entry("MyApp", "/b"));
  ASSERT_TRUE(delete_autostart_entry("MyApp"));
  EXPECT_EQ(read_autostart_entry("Ombravista").value(), "\"/a\"");
  EXPECT_EQ(read_autostart_entry("MyApp").error().message, kMissing);
}

// The Exec line for paths with characters the desktop-entry rules treat specially:
// quoted whole, " ` $ \ escaped inside the quotes, % doubled, then the file's string
// escapes (\\ \n \t \r) on top.
TEST_F(AutostartTest, ExecLineQuotesAndEscapesThePath) {
  struct Case {
    std::string path;
    std::string exec;
  };
  const std::vector<Case> cases = {
      {"/usr/bin/ombravista", R"("/usr/bin/ombravista")"},
      {"/opt/my app/run", R"("/opt/my app/run")"},
      {"/tmp/a\"b", R"("/tmp/a\\"b")"},
      {"/tmp/$HOME/`id`", R"("/tmp/\\$HOME/\\`id\\`")"},
      {"/tmp/back\\slash", R"("/tmp/back\\\\slash")"},
      {"/tmp/100%/%f", R"("/tmp/100%%/%%f")"},
      {"/tmp/line\nbreak\ttab\rcr", R"("/tmp/line\nbreak\ttab\rcr")"},
      {"/tmp/x;rm -rf ~|&<>()*?#'", R"("/tmp/x;rm -rf ~|&<>()*?#'")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::desktop_exec_value(c.path), c.exec);
    ASSERT_TRUE(write_autostart_entry("Ombravista", c.path));
    const std::string text = slurp(entry("Ombravista"));
    EXPECT_NE(text.find("\nExec=" + c.exec + "\n"), std::string::npos) << text;
    // Every path is one argument, read back unchanged.
    EXPECT_EQ(platform::parse_desktop_exec(c.exec).value(), std::vector<std::string>{c.path});
    EXPECT_EQ(read_autostart_entry("Ombravista").value(), "\"" + c.path + "\"");
  }
}

TEST_F(AutostartTest, ParsesExecLinesWrittenByOtherTools) {
  struct Case {
    std::string exec;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"/usr/bin/foo --flag %U", {"/usr/bin/foo", "--flag", "%U"}},
      {"\"/opt/a b/foo\"   x", {"/opt/a b/foo", "x"}},
      {"foo\\sbar", {"foo", "bar"}},  // \s is a space in the file's string escapes
      {"\"a\\\\\\\\b\"", {"a\\b"}},   // four backslashes in the file: one in the argument
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exec);
    EXPECT_EQ(platform::parse_desktop_exec(c.exec).value(), c.args);
  }
  EXPECT_EQ(platform::parse_desktop_exec("\"/opt/unterminated").error().message, kInvalid);
}

TEST_F(AutostartTest, ReadsEntriesOfOtherShapes) {
  put(entry("Ombravista"), "# made elsewhere\n[Desktop Entry]\nName=O\nExec = /usr/bin/o --tray\n");
  EXPECT_EQ(read_autostart_entry("Ombravista").value(), "\"/usr/bin/o\" --tray");

  // An entry the desktop treats as deleted is not enabled.
  put(entry("Ombravista"), "[Desktop Entry]\nExec=/usr/bin/o\nHidden=true\n");
  EXPECT_EQ(read_autostart_entry("Ombravista").error().message, kMissing);

  // Exec outside the [Desktop Entry] group, or none at all, gives no usable command.
  put(entry("Ombravista"), "[Desktop Action x]\nExec=/usr/bin/o\n");
  EXPECT_EQ(read_autostart_entry("Ombravista").error().message, kInvalid);
  put(entry("Ombravista"), "[Desktop Entry]\nExec=\n");
  EXPECT_EQ(read_autostart_entry("Ombravista").error().message, kInvalid);

  // Such entries can still be deleted.
  EXPECT_TRUE(delete_autostart_entry("Ombravista"));
}

TEST_F(AutostartTest, RefusesNamesAndPathsThatCannotBeEntries) {
  for (const std::string& name :
       {std::string(""), std::string("../evil"), std::string("a/b"), std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(write_autostart_entry(name, "/usr/bin/o").error().message, kInvalid);
    EXPECT_EQ(read_autostart_entry(name).error().message, kInvalid);
    EXPECT_EQ(delete_autostart_entry(name).error().message, kInvalid);
  }
  EXPECT_EQ(write_autostart_entry("Ombravista", "").error().message, kInvalid);
  EXPECT_EQ(write_autostart_entry("Ombravista", std::string("/a\0b", 4)).error().message, kInvalid);
  EXPECT_EQ(write_autostart_entry("Ombravista", "/tmp/\xff\xfe").error().message,
            "Invalid or incomplete multibyte or wide character (os error 84)");
  EXPECT_FALSE(fs::exists(root_ / "evil.desktop"));
  EXPECT_FALSE(fs::exists(entry("Ombravista")));
}

TEST_F(AutostartTest, ReportsTheSystemErrorWhenTheFolderCannotBeMade) {
  std::ofstream(root_ / "autostart") << "a file where the folder should be";
  auto r = write_autostart_entry("Ombravista", "/usr/bin/o");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.ends_with(")") && r.error().message.find(" (os error ") != std::string::npos)
      << r.error().message;
  EXPECT_EQ(read_autostart_entry("Ombravista").error().message, "Not a directory (os error 20)");
  // A path through a file names no entry: deleting it is the same as deleting a missing one.
  EXPECT_EQ(delete_autostart_entry("Ombravista").error().kind, platform::ErrorKind::not_found);
}

// What the callers branch on: the kind, whatever the text.
TEST_F(AutostartTest, ErrorsSayWhatKindOfFailureTheyAre) {
  using platform::ErrorKind;
  EXPECT_EQ(read_autostart_entry("Ombravista").error().kind, ErrorKind::not_found);
  EXPECT_EQ(delete_autostart_entry("Ombravista").error().kind, ErrorKind::not_found);
  EXPECT_EQ(write_autostart_entry("a/b", "/usr/bin/o").error().kind, ErrorKind::invalid_data);
  EXPECT_EQ(write_autostart_entry("Ombravista", "/tmp/\xff").error().kind, ErrorKind::invalid_data);

  put(entry("Ombravista"), "[Desktop Entry]\nExec=/usr/bin/o\nHidden=true\n");
  EXPECT_EQ(read_autostart_entry("Ombravista").error().kind, ErrorKind::not_found);
  put(entry("Ombravista"), "[Desktop Entry]\nName=O\n");
  EXPECT_EQ(read_autostart_entry("Ombravista").error().kind, ErrorKind::invalid_data);

  // Larger than any desktop entry: refused with the system's text for it.
  put(entry("Ombravista"), "[Desktop Entry]\nExec=/usr/bin/o\n" + std::string((1 << 20) + 1, '#'));
  EXPECT_EQ(read_autostart_entry("Ombravista").error().kind, ErrorKind::too_large);
  EXPECT_EQ(read_autostart_entry("Ombravista").error().message, "File too large (os error 27)");

  // A folder keeps the system's text; a FIFO in the entry's place is never waited on.
  fs::remove(entry("Ombravista"));
  fs::create_directories(entry("Ombravista"));
  EXPECT_EQ(read_autostart_entry("Ombravista").error().message, "Is a directory (os error 21)");
  fs::remove(entry("Ombravista"));
  ASSERT_EQ(mkfifo(entry("Ombravista").c_str(), 0600), 0);
  EXPECT_EQ(read_autostart_entry("Ombravista").error().kind, ErrorKind::unsupported);
}

}  // namespace
