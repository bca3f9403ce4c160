// Throughput of the update-service reply reader on a 1 MiB reply whose bulk is values of
// unknown keys (skipped without being stored), side by side with nlohmann::json::parse
// (which builds the whole tree) on the same bytes. Prints medians of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "updater/api_response.h"

namespace {

constexpr std::size_t kTargetBytes = 1 << 20;
constexpr int kRuns = 25;

// A reply of about kTargetBytes: a record under "info" and "data", and large ignored
// values of every kind (nested telemetry, long escaped strings, numbers).
std::string make_reply() {
  std::string body = R"({"from":"update-service","status":true,"info":{"version":"2.1.1",)"
                     R"("download_url":"https://dl.example/ombravista/2.1.1/setup.msi","file_type":"msi",)"
                     R"("is_force_update":false,"notes":"Fixes:\n- faster start\n- \"quoted\" text","size":"48.2 MB"},)"
                     R"("telemetry":[)";
  std::size_t i = 0;
  const std::size_t room = kTargetBytes - 400;
  while (body.size() < room / 2) {
    body += fmt::format(
        R"({{"id":{},"t":{}.{}e-3,"ok":{},"tags":["a","b\u00e9","c\n"],"nested":{{"l":[[1,2,[3,{{"x":null}}]],[]],"s":"\u20ac {}"}}}},)",
        i, i * 7 % 1000, i % 97, i % 2 ? "true" : "false", i);
    ++i;
  }
  body.back() = ']';
  body += R"(,"blob":")";
  std::string chunk = R"(lorem ipsum dolor sit amet \"quoted\" \\ back\/slash \t tab \u00e9 )";
  while (body.size() + chunk.size() < room) body += chunk;
  body += R"(","data":null,"message":"ok"})";
  if (body.size() < kTargetBytes) body.append(kTargetBytes - body.size(), ' ');  // trailing whitespace
  return body;
}

template <typename F>
std::vector<double> time_runs(const std::string& body, F&& read) {
  std::vector<double> mbps;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    read(body);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    mbps.push_back(static_cast<double>(body.size()) / took.count() / 1e6);
  }
  std::sort(mbps.begin(), mbps.end());
  return mbps;
}

double median(const std::vector<double>& sorted) { return sorted[sorted.size() / 2]; }

}  // namespace

int main() {
  const std::string body = make_reply();
  std::size_t checksum = 0;

  // Both must accept the body; otherwise the figures mean nothing.
  auto check = updater::read_api_response(body);
  if (!check || !check->info) {
    std::fprintf(stderr, "reply not accepted: %s\n", check ? "no record" : check.error().text().c_str());
    return 1;
  }
  if (nlohmann::json::parse(body).is_discarded()) return 1;

  const auto reader = time_runs(body, [&](const std::string& b) {
    auto reply = updater::read_api_response(b);
    checksum += reply->info->version.size();
  });
  const auto tree = time_runs(body, [&](const std::string& b) {
    auto value = nlohmann::json::parse(b);
    checksum += value.size();
  });

  fmt::print("reply body: {} bytes, {} runs each (MB = 10^6 bytes)\n", body.size(), kRuns);
  fmt::print("  read_api_response      median {:8.1f} MB/s  (min {:.1f}, max {:.1f})\n", median(reader), reader.front(),
             reader.back());
  fmt::print("  nlohmann::json::parse  median {:8.1f} MB/s  (min {:.1f}, max {:.1f})\n", median(tree), tree.front(),
             tree.back());
  fmt::print("  ratio reader / nlohmann: {:.2f}x\n", median(reader) / median(tree));
  fmt::print("  (checksum {})\n", checksum);
  return 0;
}
