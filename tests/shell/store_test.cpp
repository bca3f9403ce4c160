// The store's file: what a save writes and reads back, and a save that fails, which reports
// it and leaves the old file and nothing else in the folder.
#include "shell/facilities/store.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace shell {
namespace {

namespace fs = std::filesystem;

class StoreFile : public ::testing::Test {
 protected:
  std::vector<std::string> listing(const fs::path& dir) const { return tmp_.names(dir); }

  test_support::TempDir tmp_{"store"};
  const fs::path dir_ = tmp_.path();
};

TEST_F(StoreFile, SavesAndReadsBack) {
  const fs::path file = dir_ / "config" / "app-settings.json";
  auto store = Store::open(file);
  ASSERT_TRUE(store) << store.error();
  (*store)->set("isFirstLaunch", false);
  (*store)->set("nested", {{"a", 1}});
  ASSERT_TRUE((*store)->save());

  // Saves from several threads at once: one whole file, no temporary left.
  std::vector<std::thread> savers;
  for (int i = 0; i < 4; ++i)
    savers.emplace_back([&] {
      for (int k = 0; k < 10; ++k) EXPECT_TRUE((*store)->save());
    });
  for (auto& t : savers) t.join();
  EXPECT_EQ(listing(file.parent_path()), std::vector<std::string>{"app-settings.json"});

  auto again = Store::open(file);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ((*again)->get("isFirstLaunch"), nlohmann::json(false));
  EXPECT_EQ((*again)->get("nested"), nlohmann::json({{"a", 1}}));
}

TEST_F(StoreFile, AFailedSaveLeavesNothingBehind) {
  const fs::path file = dir_ / "app-settings.json";
  auto store = Store::open(file);
  ASSERT_TRUE(store);
  (*store)->set("k", 1);
  ASSERT_TRUE((*store)->save());
  // A folder now stands where the file goes: the rename fails.
  fs::remove(file);
  fs::create_directories(file / "occupied");
  auto saved = (*store)->save();
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("cannot write " + file.string() + ": ")) << saved.error();
  EXPECT_NE(saved.error().find("(os error "), std::string::npos) << saved.error();
  EXPECT_EQ(listing(dir_), std::vector<std::string>{"app-settings.json"}) << "a temporary file was left behind";
}

// A file that is not what the store writes: an error naming the file, at once, and the
// file left as it was; never a crash, a wait or a blow-up at the next save.
TEST_F(StoreFile, AnOddFileIsAnErrorAndStaysAsItWas) {
  auto nested = [](std::size_t depth) { return "{\"v\":" + std::string(depth, '[') + std::string(depth, ']') + "}"; };
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string error;  // after "<path>" or "cannot read <path>: "
  };
  auto text = [](std::string t) { return [t](const fs::path& p) { std::ofstream(p, std::ios::binary) << t; }; };
  const Case cases[] = {
      {"nested 60,000 deep", text(nested(60000)), " nests deeper than 256 levels"},
      {"nested 20,000 deep", text(nested(20000)), " nests deeper than 256 levels"},
      {"just beyond the bound", text(nested(256)), " nests deeper than 256 levels"},
      {"garbage", text("{\"v\": tru"), " is not a JSON object"},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / "app-settings.json";
    fs::remove_all(file);
    c.make(file);
    const auto before = fs::status(file).type();
    const auto size = fs::is_regular_file(file) ? fs::file_size(file) : 0;
    auto store = Store::open(file);
    ASSERT_FALSE(store);
    const std::string prefix = c.error.starts_with(" ") ? file.string() : "cannot read " + file.string() + ": ";
    EXPECT_EQ(store.error(), prefix + c.error);
    EXPECT_EQ(fs::status(file).type(), before);
    if (fs::is_regular_file(file)) {
      EXPECT_EQ(fs::file_size(file), size);
    }
  }

  // Within the bound the value is kept and written back whole.
  const fs::path file = dir_ / "app-settings.json";
  fs::remove_all(file);
  text(nested(255))(file);
  auto store = Store::open(file);
  ASSERT_TRUE(store) << store.error();
  ASSERT_TRUE((*store)->save());
  auto again = Store::open(file);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ((*again)->get("v"), (*store)->get("v"));
}

}  // namespace
}  // namespace shell
