// Fuzzes the single-instance message: the instance reads whatever a local process writes
// to its socket. Any input is read or refused without a crash; what is read is written and
// read back the same, as one line (the socket code ends a message at its first newline).
// The input is also used as the arguments of a second start (split at NUL bytes, the last
// piece the folder): any bytes go out, and each argument that was valid UTF-8 arrives
// unchanged, the others in a lossy form that is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/round_trip.h"
#include "shell/facilities/hand_over.h"

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      const auto b = static_cast<unsigned char>(s[i + k]);
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
    }
    i += n + 1;
  }
  return true;
}

// A message is one line: its only newline is its last byte.
void check_one_line(const std::string& message) {
  OMBRA_FUZZ_CHECK(!message.empty() && message.back() == '\n');
  OMBRA_FUZZ_CHECK(message.find('\n') == message.size() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto read = shell::read_hand_over(text)) {
    for (const auto& a : read->args) OMBRA_FUZZ_CHECK(valid_utf8(a));
    OMBRA_FUZZ_CHECK(valid_utf8(read->cwd));
    const std::string message = shell::hand_over_message(read->args, read->cwd);
    check_one_line(message);
    const auto again = shell::read_hand_over(message);
    OMBRA_FUZZ_CHECK(again.has_value());
    OMBRA_FUZZ_CHECK(again->args == read->args);
    OMBRA_FUZZ_CHECK(again->cwd == read->cwd);
  }

  std::vector<std::string> pieces(1);
  for (const char c : text) {
    if (c == '\0')
      pieces.emplace_back();
    else
      pieces.back().push_back(c);
  }
  const std::string cwd = pieces.back();
  pieces.pop_back();
  const std::string message = shell::hand_over_message(pieces, cwd);
  check_one_line(message);
  const auto received = shell::read_hand_over(message);
  OMBRA_FUZZ_CHECK(received.has_value());
  OMBRA_FUZZ_CHECK(received->args.size() == pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    OMBRA_FUZZ_CHECK(valid_utf8(received->args[i]));
    if (valid_utf8(pieces[i])) OMBRA_FUZZ_CHECK(received->args[i] == pieces[i]);
  }
  OMBRA_FUZZ_CHECK(valid_utf8(received->cwd));
  if (valid_utf8(cwd)) OMBRA_FUZZ_CHECK(received->cwd == cwd);
  return 0;
}
