// The update record as a page command's argument: none, a record, or the full rejection text.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "updater/command_args.h"

namespace updater {
namespace {

using nlohmann::json;

TEST(UpdateArgument, NoneRecordOrRejection) {
  // Parses the JSON text and reads the "update" argument of setPendingUpdate, giving an expected
  // whose value is itself optional.
  auto read = [](const std::string& args) {
    return arg_optional_update_info(json::parse(args), "setPendingUpdate", "update");
  };
  // An absent key and an explicit null both read as no record, not as an error.
  EXPECT_EQ(read("{}").value(), std::nullopt);
  EXPECT_EQ(read(R"({"update":null})").value(), std::nullopt);
  // The array form fills the fields by position: the third element lands in file_type and the
  // fourth in is_force_update.
  auto record = read(R"({"update":["v","u","exe",true]})");
  ASSERT_TRUE(record.has_value());
  ASSERT_TRUE(record->has_value());
  EXPECT_EQ((*record)->file_type, "exe");
  EXPECT_TRUE((*record)->is_force_update);

  EXPECT_EQ(read(R"({"update":5})").error(),
            "invalid args `update` for command `setPendingUpdate`: invalid type: integer `5`, "
            "expected struct UpdateInfo");
  // The first missing field is the one named: version for an empty object, download_url once
  // version is given.
  EXPECT_EQ(read(R"({"update":{}})").error(),
            "invalid args `update` for command `setPendingUpdate`: missing field `version`");
  EXPECT_EQ(
      arg_optional_update_info(json::parse(R"({"update":{"version":"v"}})"), "openUpdateWindow", "update").error(),
      "invalid args `update` for command `openUpdateWindow`: missing field `download_url`");
}

}  // namespace
}  // namespace updater
