#pragma once
// The toolbar's remembered place as the text of "floating_pos.json": how it is read (the
// file may have been edited or replaced by anyone) and how it is written.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace core {

// The toolbar's outer top-left corner in physical pixels of the desktop.
struct WindowPos {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const WindowPos&) const = default;
};

// Reads the file's text: one object with the integer members "x" and "y" (any order, each
// once, other members skipped) or an array of exactly two integers, both in the signed
// 32-bit range, with nothing but blanks around it. Anything else is an error.
std::expected<WindowPos, std::string> read_window_pos(std::string_view text);
// The written form: {"x":1740,"y":30}.
std::string window_pos_text(WindowPos pos);

}  // namespace core
