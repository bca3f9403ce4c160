/*
 * Gathers the bytes of each page asset whose path ends in ".ttf" and registers them with the
 * process's native fonts; finding no such file is an error, reported before the shell is called.
 */
#include "core/page_fonts.h"

#include "shell/process_fonts.h"

namespace core {

std::vector<std::string> page_font_files(const context::AssetTable& table) {
  std::vector<std::string> out;
  for (const auto& file : context::list_pages(table)) {
    // The suffix test is case-sensitive, so a path ending in ".TTF" is skipped.
    if (!file.path.ends_with(".ttf")) continue;
    if (auto bytes = context::lookup_page(table, file.path)) out.push_back(std::move(*bytes));
  }
  return out;
}

std::expected<void, std::string> use_page_fonts_natively() {
  const auto files = page_font_files(context::embedded_asset_table());
  if (files.empty()) return std::unexpected(std::string("the embedded pages carry no font file"));
  return shell::add_process_fonts(files);
}

}  // namespace core
