// Reading the overlay page's "prism-border" reports: good ones become the ring to draw,
// malformed ones a disabled ring.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/border_effect.h"

namespace core {
namespace {

using drawing::BorderStyle;
using drawing::RingKind;
using nlohmann::json;

// A well-formed report with every field set; each test edits one part of it.
json good() {
  return json::parse(R"({"enabled": true, "kind": "conic", "period": 5, "delay": 8, "width": 3, "radius": 2,
                         "label": {"name": "Ombravista", "glyph": "\ud83d\udd06", "percent": 35}})");
}

TEST(ParseBorderPayload, ReadsEveryField) {
  const BorderStyle s = parse_border_payload(good());
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.kind, RingKind::Conic);
  EXPECT_DOUBLE_EQ(s.period, 5);
  EXPECT_DOUBLE_EQ(s.delay, 8);
  EXPECT_DOUBLE_EQ(s.width, 3);
  EXPECT_DOUBLE_EQ(s.radius, 2);
  EXPECT_EQ(s.label.name, "Ombravista");
  // The payload's JSON escape comes out as the same character, encoded as UTF-8 bytes.
  EXPECT_EQ(s.label.glyph, "\xF0\x9F\x94\x86");
  // The numeric percent becomes the text shown in the label.
  EXPECT_EQ(s.label.value, "35");
  // The label period comes out as 8, the value given as the delay, not the period of 5.
  EXPECT_DOUBLE_EQ(s.label_period, 8);
}

// One edit to the good payload, and whether the ring should still be enabled after it.
struct Change {
  const char* pointer;  // JSON pointer of the value to replace; "" replaces the whole payload
  json value;
  bool enabled;
  const char* why;
};

TEST(ParseBorderPayload, MalformedValuesDisableTheRing) {
  const Change cases[] = {
      {"", json::array(), false, "not an object"},
      {"", "enabled", false, "a text"},
      {"", nullptr, false, "null"},
      {"/enabled", false, false, "disabled"},
      {"/enabled", "true", false, "enabled as text"},
      {"/enabled", 1, false, "enabled as number"},
      {"/kind", 3, false, "kind not a text"},
      {"/kind", nullptr, false, "kind null"},
      {"/period", "5", false, "period as text"},
      {"/period", -1, false, "negative period"},
      {"/period", 0, true, "a zero period keeps the ring still"},
      {"/period", 19.9, true, "fractional period"},
      {"/delay", nullptr, false, "delay null"},
      {"/delay", -8, false, "negative delay"},
      {"/width", "3px", false, "width with a unit"},
      {"/width", -3, false, "negative width"},
      {"/width", 12, true, "the widest"},
      {"/radius", true, false, "radius a boolean"},
      {"/radius", -0.5, false, "negative radius"},
      {"/radius", 202, true, "the roundest"},
      {"/label", "Ombravista", false, "label a text"},
      {"/label/name", 7, false, "name a number"},
      {"/label/glyph", nullptr, false, "glyph null"},
      {"/label/glyph", "", true, "no glyph (a mode without one)"},
      {"/label/percent", "35", false, "percent as text"},
      {"/label/percent", nullptr, false, "percent null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    json payload = good();
    // An empty pointer replaces the whole payload; otherwise json_pointer writes into the nested
    // field it names.
    if (std::string(c.pointer).empty())
      payload = c.value;
    else
      payload[json::json_pointer(c.pointer)] = c.value;
    const BorderStyle s = parse_border_payload(payload);
    EXPECT_EQ(s.enabled, c.enabled);
    // Any rejection must give the default-constructed style, never a partly filled one.
    if (!c.enabled) {
      EXPECT_EQ(s, BorderStyle{}) << "a disabled ring carries the defaults";
    }
  }
}

TEST(ParseBorderPayload, MissingFieldsDisableTheRing) {
  // Removing any one required top-level field disables the ring, and so does removing any label
  // field in the loop below.
  for (const char* key : {"enabled", "kind", "period", "delay", "width", "radius", "label"}) {
    json payload = good();
    payload.erase(key);
    EXPECT_FALSE(parse_border_payload(payload).enabled) << key;
  }
  for (const char* key : {"name", "glyph", "percent"}) {
    json payload = good();
    payload["label"].erase(key);
    EXPECT_FALSE(parse_border_payload(payload).enabled) << key;
  }
  // A disabled report needs nothing else.
  EXPECT_FALSE(parse_border_payload(json{{"enabled", false}}).enabled);
}

TEST(ParseBorderPayload, KindsAndAnyOtherText) {
  const std::pair<const char*, RingKind> cases[] = {
      {"conic", RingKind::Conic},  {"linear", RingKind::Linear}, {"radial", RingKind::Radial},
      {"Conic", RingKind::NoRing}, {"", RingKind::NoRing},       {"sparkle", RingKind::NoRing},
  };
  // Kind texts match exactly and case-sensitively; an unknown text leaves the ring enabled with
  // NoRing instead of rejecting the report.
  for (auto [text, kind] : cases) {
    json payload = good();
    payload["kind"] = text;
    const BorderStyle s = parse_border_payload(payload);
    EXPECT_TRUE(s.enabled) << text;
    EXPECT_EQ(s.kind, kind) << text;
  }
}

TEST(ParseBorderPayload, PercentIsShownAsThePageShowsIt) {
  // Whole numbers print without a decimal part, negative zero prints as "0", and fractions keep
  // their digits.
  const std::pair<double, const char*> cases[] = {
      {35, "35"}, {0, "0"}, {100, "100"}, {-0.0, "0"}, {35.5, "35.5"},
  };
  for (auto [value, text] : cases) {
    json payload = good();
    payload["label"]["percent"] = value;
    EXPECT_EQ(parse_border_payload(payload).label.value, text) << value;
  }
}

}  // namespace
}  // namespace core
