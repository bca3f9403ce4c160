#include "shell/facilities/hand_over.h"

#include <nlohmann/json.hpp>

#include "shell/json_bounds.h"

namespace shell {

std::string hand_over_message(const std::vector<std::string>& args, const std::string& cwd) {
  return nlohmann::json{{"args", args}, {"cwd", cwd}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\n";
}

std::optional<HandOver> read_hand_over(std::string_view data) {
  // A message nests two deep; anything from the socket nesting far deeper would cost one
  // stack frame per level when the value is destroyed, so it is refused unbuilt.
  const auto msg = parse_json_bounded(data).value;
  if (!msg.is_object()) return std::nullopt;
  HandOver out;
  if (auto it = msg.find("args"); it != msg.end() && it->is_array())
    for (const auto& a : *it)
      if (a.is_string()) out.args.push_back(a.get<std::string>());
  if (auto it = msg.find("cwd"); it != msg.end() && it->is_string()) out.cwd = it->get<std::string>();
  return out;
}

}  // namespace shell
