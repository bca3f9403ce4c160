#pragma once
// The message a second start sends to the running instance: its arguments and working
// folder as one JSON line. Kept apart from the socket code so that the reader, which takes
// bytes from another process, can be built and fuzzed without GTK or the App.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// What a second start sends: its arguments and working folder as one JSON line. Arguments
// are bytes (file names need not be UTF-8): what is not valid UTF-8 goes in its lossy form.
std::string hand_over_message(const std::vector<std::string>& args, const std::string& cwd);

struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
};
// The arguments and folder of a message read by the instance; nothing when it is not one
// (not JSON, strings that are not valid UTF-8, or nested deeper than any message is).
std::optional<HandOver> read_hand_over(std::string_view data);

}  // namespace shell
