// The pages' own font files serve the native drawing too: once they are known to the
// process, the border label draws its text in Poppins and every mode's glyph in a font that
// has it, with no character left as a box.
#include "core/page_fonts.h"

#include <gtest/gtest.h>

#include <string>

#include "context/asset_table.h"
#include "core/drawing/border_ring_paint.h"
#include "shell/process_fonts.h"

namespace {

TEST(PageFonts, TheEmbeddedTrueTypeFilesAreTheFourPoppinsFaces) {
  const auto files = core::page_font_files(context::embedded_asset_table());
  ASSERT_EQ(files.size(), 4u);
  for (const auto& f : files) {
    ASSERT_GE(f.size(), 4u);
    EXPECT_EQ(f.substr(0, 4), std::string("\0\1\0\0", 4)) << "not a TrueType file";
  }
}

TEST(PageFonts, BorderLabelOfEveryModeIsInPoppinsWithNoUnknownGlyph) {
  ASSERT_TRUE(core::use_page_fonts_natively().has_value());
  struct Case {
    const char* mode;
    const char* glyph;
  } cases[] = {{"day", "\U0001F506"}, {"night", "\u23FE"}, {"standard", "\U0001F324"}, {"none", ""}};
  for (const auto& c : cases) {
    for (int scale : {1, 2}) {
      SCOPED_TRACE(std::string(c.mode) + " at scale " + std::to_string(scale));
      const drawing::LabelPainter label({"Ombravista", c.glyph, "35"}, scale);
      EXPECT_EQ(label.unknown_glyphs(), 0);
      EXPECT_EQ(label.font_family(0), "Poppins");
      EXPECT_EQ(label.font_family(2), "Poppins");
      // Poppins has none of the glyphs: they come from the symbol and emoji fonts.
      if (*c.glyph) EXPECT_NE(label.font_family(1), "Poppins");
    }
  }
  // The count itself: a code point that no font draws is reported.
  const drawing::LabelPainter unassigned({"Ombravista", "\u0378", "35"});
  EXPECT_EQ(unassigned.unknown_glyphs(), 1);
}

TEST(PageFonts, BytesThatAreNoFontAreReported) {
  const std::string junk[] = {std::string("not a font"), std::string()};
  const auto r = shell::add_process_fonts(junk);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("font 0 (10 bytes) is not a font file"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("font 1 (0 bytes)"), std::string::npos) << r.error();
}

}  // namespace
