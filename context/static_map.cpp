#include "context/static_map.h"

namespace context {

std::uint64_t path_hash(std::string_view key, std::uint64_t seed) {
  // FNV-1a over the bytes, started from the seed, then a final mix so that the low bits
  // that pick the slot depend on every byte.
  std::uint64_t h = 0xcbf29ce484222325ull ^ (seed * 0x9e3779b97f4a7c15ull);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return h;
}

}  // namespace context
