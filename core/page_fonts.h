#pragma once
// The font files the pages carry (Poppins), made known to the process's native drawing, so
// the border label is drawn in the pages' font.
#include <expected>
#include <string>
#include <vector>

#include "context/asset_table.h"

namespace core {

// The decompressed TrueType files of the table (paths ending in ".ttf"), in table order.
std::vector<std::string> page_font_files(const context::AssetTable& table);

// Adds the embedded pages' font files to the process's font configuration.
std::expected<void, std::string> use_page_fonts_natively();

}  // namespace core
