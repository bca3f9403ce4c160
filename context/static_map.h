#pragma once
// Exact lookup in a table fixed at build time: one hash of the key picks a slot, one
// comparison of the slot's entry with the key (length and bytes) decides.
#include <cstdint>
#include <span>
#include <string_view>

namespace context {

// The slot hash; scripts/gen-assets.mjs computes the same function to lay out the slots.
std::uint64_t path_hash(std::string_view key, std::uint64_t seed);

// `Entry` has a `path` member. `slots` has a power-of-two size; each holds an index into
// `entries` or -1. The build step chose `seed` so that no two entries share a slot.
template <class Entry>
struct StaticMap {
  std::span<const Entry> entries;
  std::span<const std::int16_t> slots;
  std::uint64_t seed = 0;

  const Entry* find(std::string_view key) const {
    if (slots.empty()) return nullptr;
    const std::int16_t i = slots[path_hash(key, seed) & (slots.size() - 1)];
    if (i < 0 || static_cast<std::size_t>(i) >= entries.size()) return nullptr;
    const Entry& e = entries[static_cast<std::size_t>(i)];
    return e.path == key ? &e : nullptr;
  }
};

}  // namespace context
