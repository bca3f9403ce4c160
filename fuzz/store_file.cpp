// Fuzzes the key-value store's file: any bytes as "app-settings.json". An accepted file must
// save and read back to the same store; a refused one must stay as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "fuzz/round_trip.h"
#include "shell/app.h"
#include "shell/facilities/store.h"

// The fuzz build holds the store's file code but no shell: the facility's folder lookup,
// never called here, needs a definition to link.
std::string shell::App::config_dir() const { return {}; }

namespace {

const std::string& store_path() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/ombra-fuzz-store-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    return dir + "/app-settings.json";
  }();
  return path;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string& path = store_path();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  auto store = shell::Store::open(path);
  if (!store) {
    OMBRA_FUZZ_CHECK(!store.error().empty());
    OMBRA_FUZZ_CHECK(slurp(path) == text);
    return 0;
  }
  (*store)->set("has_launched_before", true);
  OMBRA_FUZZ_CHECK((*store)->save().has_value());
  auto again = shell::Store::open(path);
  OMBRA_FUZZ_CHECK(again.has_value());
  const auto first = (*store)->get("has_launched_before");
  OMBRA_FUZZ_CHECK(first && (*again)->get("has_launched_before") == first);
  // The saved text is the store's whole content, written again the same.
  const std::string saved = slurp(path);
  OMBRA_FUZZ_CHECK((*again)->save().has_value());
  OMBRA_FUZZ_CHECK(slurp(path) == saved);
  return 0;
}
