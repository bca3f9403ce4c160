#pragma once
// JSON from outside the process (files, pages, other processes) read with a bound on its
// nesting. The reader itself does not recurse, but copying, comparing and writing a value
// do, one stack frame per level: a value nested some tens of thousands deep, read fine,
// ends the process at its first copy or save. No value this program keeps or passes on
// comes near the bound.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shell {

inline constexpr std::size_t kMaxJsonDepth = 256;

struct BoundedJson {
  // The value; discarded when the text is not JSON or nests deeper than the bound.
  nlohmann::json value;
  // True when the text nests deeper than the bound (the value is then discarded).
  bool too_deep = false;
};

// Reads `text` as one JSON value whose arrays and objects nest at most `max_depth` deep
// (a scalar is depth 0, [1] depth 1). A deeper value is not built: reading it costs no more
// memory than the bound allows.
BoundedJson parse_json_bounded(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

}  // namespace shell
