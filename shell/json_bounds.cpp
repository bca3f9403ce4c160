#include "shell/json_bounds.h"

namespace shell {

BoundedJson parse_json_bounded(std::string_view text, std::size_t max_depth) {
  BoundedJson out;
  // The callback sees each container open with the depth of the container itself (the
  // top-level value opens at 0); refusing it skips the container unbuilt, and the flag
  // turns the whole text away.
  nlohmann::json::parser_callback_t refuse_deep = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) &&
        static_cast<std::size_t>(depth) >= max_depth) {
      out.too_deep = true;
      return false;
    }
    return true;
  };
  out.value = nlohmann::json::parse(text.begin(), text.end(), refuse_deep, /*allow_exceptions=*/false);
  if (out.too_deep) out.value = nlohmann::json(nlohmann::json::value_t::discarded);
  return out;
}

}  // namespace shell
