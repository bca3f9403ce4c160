#pragma once
// The program's own spelling of shortcut texts: every text the pages send is rewritten
// through this alias table before the shell parses it.
#include <string>
#include <string_view>

namespace core {

// Splits `text` at every "+", lower-cases each part and maps it through the alias table
// ("ctrl" -> "control", "up" -> "ArrowUp", "f5" -> "F5", "cmd" -> "meta", ...). A part the
// table lacks becomes "Key" + its upper-case form when it is one byte long ("q" -> "KeyQ")
// and stays lower-cased otherwise. Parts are neither trimmed, sorted nor dropped.
std::string normalize_shortcut(std::string_view text);

}  // namespace core
