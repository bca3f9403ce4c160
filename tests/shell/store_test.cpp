// The store's file: what a save writes and reads back, and a save that fails, which reports
// it and leaves the old file and nothing else in the folder.
#include "shell/facilities/store.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <filesystem>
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

}  // namespace
}  // namespace shell
