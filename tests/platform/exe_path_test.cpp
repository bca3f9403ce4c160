/*
 * Checks that exe_path gives this test program's own absolute path, and that exe_path_text gives
 * the same path as text.
 */
#include "platform/exe_path.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(ExePath, NamesThisTestProgram) {
  auto p = platform::exe_path();
  ASSERT_TRUE(p) << p.error();
  EXPECT_TRUE(p->is_absolute());
  EXPECT_EQ(p->filename(), "platform_exe_path_test");
  EXPECT_EQ(platform::exe_path_text().value(), p->string());
}

}  // namespace
