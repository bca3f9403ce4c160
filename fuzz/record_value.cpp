// Fuzzes the update record read from a parsed value (a page command's argument): the
// input is parsed with the general JSON parser, then handed over as the argument "update".
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/round_trip.h"
#include "shell/json_diagnostics.h"
#include "updater/command_args.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return 0;

  (void)shell::describe_json_value(value);
  auto direct = updater::optional_update_info_from_value(value);

  nlohmann::json args = nlohmann::json::object();
  args["update"] = std::move(value);  // moved, not copied: deep values stay cheap
  auto argument = updater::arg_optional_update_info(args, "setPendingUpdate", "update");
  OMBRA_FUZZ_CHECK(argument.has_value() == direct.has_value());
  if (!argument) {
    OMBRA_FUZZ_CHECK(argument.error() == shell::invalid_args_message("update", "setPendingUpdate", direct.error()));
    return 0;
  }
  OMBRA_FUZZ_CHECK(*argument == *direct);
  if (*argument) fuzz::check_round_trip(**argument);

  // The other argument readers take any value without failing hard.
  const shell::CommandArgs call{"fuzz", args};
  (void)shell::arg_text(call, "update");
  (void)shell::arg_flag(call, "update");
  (void)shell::arg_i32(call, "update");
  return 0;
}
