#pragma once
// The one colour value the shell and the native drawing pass around.

namespace shell {

// A colour with straight (not premultiplied) channels from 0 to 1.
struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

}  // namespace shell
