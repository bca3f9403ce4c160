#pragma once
// A key-value store kept as a JSON file in the application's roaming data folder.
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/facility.h"

namespace shell {

class Store {
 public:
  // Loads `path` if it exists; a missing file is an empty store. An error, with the file
  // left as it is: anything but a regular file (never waited on), text that is not a JSON
  // object, or one nested deeper than kMaxJsonDepth.
  static std::expected<std::shared_ptr<Store>, std::string> open(std::filesystem::path path);

  std::optional<nlohmann::json> get(const std::string& key) const;
  void set(const std::string& key, nlohmann::json value);
  bool erase(const std::string& key);
  // Writes the whole store atomically (a temporary file renamed over the old one).
  std::expected<void, std::string> save() const;
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit Store(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
  mutable std::mutex mutex_;
  nlohmann::json data_ = nlohmann::json::object();
};

class StoreFacility : public Facility {
 public:
  std::string_view name() const override { return "store"; }
  std::expected<void, std::string> start(App& app) override;
  // The store file `name` in the application's roaming folder, opened once and kept.
  std::expected<std::shared_ptr<Store>, std::string> store(const std::string& name);

 private:
  std::filesystem::path dir_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Store>> open_;
};

}  // namespace shell
