// The settings WebKit's helper processes read are put in place as the program loads, with
// no call of its own (so before any thread could read the environment concurrently), and
// programs the program starts do not inherit them. (The test runner sets none of them.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "shell/webview_setup.h"

namespace {

TEST(WebHelperEnvironment, IsInPlaceFromTheStartAndStaysOutOfStartedPrograms) {
  // Linking the web-view setup is all it takes.
  ASSERT_EQ(shell::page_uri("x"), "app://localhost/x");
  for (const auto& [name, value] :
       {std::pair{"JSC_useJIT", "0"}, {"MALLOC_ARENA_MAX", "2"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}) {
    const char* got = std::getenv(name);
    EXPECT_STREQ(got, value) << name;
  }
  const auto status = platform::run_program(
      "sh", {"-c", "test -z \"${JSC_useJIT+x}${MALLOC_ARENA_MAX+x}${WEBKIT_DISABLE_DMABUF_RENDERER+x}\""});
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ(*status, 0) << "a started program inherited a web helper setting";
}

}  // namespace
