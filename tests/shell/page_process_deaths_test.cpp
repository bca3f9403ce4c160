#include "shell/page_process_deaths.h"

#include <gtest/gtest.h>

#include <vector>

namespace shell {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct Case {
  const char* name;
  std::vector<milliseconds> ends;  // since the first, in order
  std::vector<bool> gives_up;      // note()'s answer for each
};

TEST(PageProcessDeaths, EndsAtTheThirdWithinAMinute) {
  const Case cases[] = {
      {"one end", {seconds(0)}, {false}},
      {"two at once", {seconds(0), milliseconds(1)}, {false, false}},
      {"three at once", {seconds(0), seconds(0), seconds(0)}, {false, false, true}},
      {"three within the minute", {seconds(0), seconds(30), milliseconds(59'999)}, {false, false, true}},
      // A minute after the first, it no longer counts: two remain.
      {"the first a minute old", {seconds(0), seconds(30), seconds(60)}, {false, false, false}},
      {"spread over hours", {seconds(0), seconds(3600), seconds(7200), seconds(10800)}, {false, false, false, false}},
      // Two close together, a long pause, then two more: only the last two and the one
      // before them count.
      {"a pause between pairs",
       {seconds(0), seconds(1), seconds(100), seconds(101), seconds(102)},
       {false, false, false, false, true}},
      // After the first two have aged out, a third and fourth make three with the second.
      {"a sliding minute", {seconds(0), seconds(40), seconds(70), seconds(90)}, {false, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageProcessDeaths deaths;
    const auto start = PageProcessDeaths::Clock::time_point() + std::chrono::hours(1);
    ASSERT_EQ(c.ends.size(), c.gives_up.size());
    for (size_t i = 0; i < c.ends.size(); ++i) EXPECT_EQ(deaths.note(start + c.ends[i]), c.gives_up[i]) << "end " << i;
  }
}

TEST(PageProcessDeaths, CountsOnlyTheEndsWithinTheSpan) {
  PageProcessDeaths deaths(2, seconds(10));
  const auto t = PageProcessDeaths::Clock::time_point() + std::chrono::hours(1);
  EXPECT_FALSE(deaths.note(t));
  EXPECT_EQ(deaths.recent(), 1U);
  EXPECT_FALSE(deaths.note(t + seconds(10)));
  EXPECT_EQ(deaths.recent(), 1U);
  EXPECT_TRUE(deaths.note(t + seconds(19)));
  EXPECT_EQ(deaths.recent(), 2U);
}

}  // namespace
}  // namespace shell
