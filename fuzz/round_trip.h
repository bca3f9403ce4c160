#pragma once
// Checks shared by the fuzz targets: a record that was accepted must come back equal
// through the writer and each reader.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "updater/json_reader.h"
#include "updater/update_info.h"
#include "updater/update_info_reader.h"
#include "updater/update_info_value.h"

#define OMBRA_FUZZ_CHECK(cond)                                                      \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

namespace fuzz {

// A positioned error names a line from 1 and a column no wider than the text.
inline void check_error(const updater::JsonError& error, std::size_t text_size) {
  OMBRA_FUZZ_CHECK(error.line >= 1);
  OMBRA_FUZZ_CHECK(error.column <= text_size);
  OMBRA_FUZZ_CHECK(!error.message.empty());
}

inline void check_round_trip(const updater::UpdateInfo& info) {
  const std::string text = updater::update_info_to_json(info);

  // Through the text reader, as the whole text.
  updater::JsonReader reader(text);
  auto back = updater::deserialize_update_info(reader);
  OMBRA_FUZZ_CHECK(back.has_value());
  OMBRA_FUZZ_CHECK(*back == info);
  OMBRA_FUZZ_CHECK(reader.end().has_value());

  // Through a general JSON parser and the parsed-value reader, as a page would hand it back.
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  OMBRA_FUZZ_CHECK(!value.is_discarded());
  auto from_value = updater::update_info_from_value(value);
  OMBRA_FUZZ_CHECK(from_value.has_value());
  OMBRA_FUZZ_CHECK(*from_value == info);

  // The insertion-ordered value writes the same text.
  OMBRA_FUZZ_CHECK(updater::update_info_to_ordered_json(info).dump() == text);
}

}  // namespace fuzz
