// What the overlay page's "overlay-tint" reports make the window paint.
#include <gtest/gtest.h>

#include "core/overlay_tint.h"

namespace {

using nlohmann::json;

// Each case pairs a payload with the colour it should give, or with nothing. The three channels
// are divided by 255 and the level becomes the alpha, so "29,24,18" at 0.35 gives r = 29/255,
// about 0.114, and a = 0.35.
TEST(OverlayTintPayload, ReadsTheTintAndTheLevelOrNothing) {
  struct Case {
    const char* name;
    json payload;
    std::optional<shell::Rgba> expected;
  } cases[] = {
      {"day tint", {{"rgb", "29,24,18"}, {"level", 0.35}}, shell::Rgba{29 / 255.0, 24 / 255.0, 18 / 255.0, 0.35}},
      {"spaces around channels", {{"rgb", " 0, 0 ,255 "}, {"level", 1}}, shell::Rgba{0, 0, 1, 1}},
      {"level 0", {{"rgb", "0,0,0"}, {"level", 0}}, shell::Rgba{0, 0, 0, 0}},
      {"a level that is text", {{"rgb", "0,0,0"}, {"level", "dark"}}, std::nullopt},
      {"a level above 1", {{"rgb", "0,0,0"}, {"level", 1.2}}, std::nullopt},
      {"a negative level", {{"rgb", "0,0,0"}, {"level", -0.1}}, std::nullopt},
      {"no level", {{"rgb", "0,0,0"}}, std::nullopt},
      {"two channels", {{"rgb", "1,2"}, {"level", 0.5}}, std::nullopt},
      {"four channels", {{"rgb", "1,2,3,4"}, {"level", 0.5}}, std::nullopt},
      {"a channel above 255", {{"rgb", "256,0,0"}, {"level", 0.5}}, std::nullopt},
      {"not a number", {{"rgb", "a,b,c"}, {"level", 0.5}}, std::nullopt},
      {"an empty channel", {{"rgb", "1,,3"}, {"level", 0.5}}, std::nullopt},
      {"not an object", "rgba(0,0,0,0.5)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = core::overlay_tint_from_payload(c.payload);
    // This is asserted rather than expected: when only one side holds a value, the loop stops
    // before it dereferences an empty expected colour below.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      // EXPECT_DOUBLE_EQ allows a few units in the last place, so a channel reached as 29 / 255 by
      // another route still matches.
      EXPECT_DOUBLE_EQ(got->r, c.expected->r);
      EXPECT_DOUBLE_EQ(got->g, c.expected->g);
      EXPECT_DOUBLE_EQ(got->b, c.expected->b);
      EXPECT_DOUBLE_EQ(got->a, c.expected->a);
    }
  }
}

}  // namespace
