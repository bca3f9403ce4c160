// Native events on their way to the pages: batched, yet every event arrives, in order,
// and in order with the other work sent to the main thread.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "shell/ipc_deliveries.h"
#include "shell/main_thread.h"

namespace {

using namespace std::chrono_literals;

struct Deliveries : ::testing::Test {
  // What reached the main thread, in order: "e<payload>" for an event, "w<n>" for other work.
  std::vector<std::string> log;
  std::vector<std::size_t> batch_sizes;
  shell::DeliveryQueue queue{10ms, [this](std::vector<shell::Delivery>& batch) {
                               batch_sizes.push_back(batch.size());
                               for (auto& d : batch) log.push_back("e" + d.payload_json);
                             }};

  void SetUp() override { shell::mark_main_thread(); }

  void event(int n) { queue.push({std::nullopt, "download-progress", std::to_string(n)}); }
  void work(int n) {
    shell::post_to_main([this, n] { log.push_back("w" + std::to_string(n)); });
  }
  // Turns the main loop until `count` entries have arrived (or 10 s have passed).
  void drain(std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (log.size() < count && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, TRUE);
  }
};

std::vector<std::string> events(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back("e" + std::to_string(i));
  return out;
}

TEST_F(Deliveries, ABurstBeforeTheLoopTurnsIsOneBatch) {
  for (int i = 0; i < 500; ++i) event(i);
  drain(500);
  EXPECT_EQ(log, events(0, 500));
  EXPECT_EQ(batch_sizes, std::vector<std::size_t>{500});
}

TEST_F(Deliveries, OtherWorkPostedBetweenEventsKeepsItsPlace) {
  event(0);
  event(1);
  work(0);
  event(2);
  work(1);
  work(2);
  event(3);
  drain(7);
  EXPECT_EQ(log, (std::vector<std::string>{"e0", "e1", "w0", "e2", "w1", "w2", "e3"}));
}

TEST_F(Deliveries, AHeldEventGoesAheadOfWorkPostedAfterIt) {
  event(0);
  drain(1);
  // Within the interval of the batch that just ran: held back, until the work comes.
  event(1);
  event(2);
  work(0);
  drain(4);
  EXPECT_EQ(log, (std::vector<std::string>{"e0", "e1", "e2", "w0"}));
}

TEST_F(Deliveries, TheLastEventArrivesWithNothingAfterIt) {
  event(0);
  drain(1);
  event(1);  // held back, and nothing else is ever posted
  drain(2);
  EXPECT_EQ(log, events(0, 2));
}

TEST_F(Deliveries, AStreamFromAnotherThreadArrivesWholeAndInOrder) {
  // A producer emits a download's worth of progress events with other work posted in
  // between now and then (answers, window work), while the main loop runs.
  constexpr int kEvents = 20000;
  std::vector<std::string> expected;
  for (int i = 0; i < kEvents; ++i) {
    expected.push_back("e" + std::to_string(i));
    if (i % 997 == 0) expected.push_back("w" + std::to_string(i));
  }
  std::thread producer([this] {
    for (int i = 0; i < kEvents; ++i) {
      event(i);
      if (i % 997 == 0) work(i);
      if (i % 2000 == 0) std::this_thread::sleep_for(3ms);
    }
  });
  drain(expected.size());
  producer.join();
  drain(expected.size());
  EXPECT_EQ(log.size(), expected.size());
  EXPECT_TRUE(log == expected) << "an event was lost or overtaken";
  EXPECT_EQ(log.back(), "e" + std::to_string(kEvents - 1));
}

TEST(DeliveryScript, CallsTheBridgeForEachEventInOrder) {
  std::string calls;
  shell::append_delivery(calls, "download-progress", "1");
  shell::append_delivery(calls, "update-info-changed", R"({"a":"\"x"})");
  EXPECT_EQ(shell::delivery_script(calls),
            R"js((function(i){if(!i)return;i.deliver("download-progress",1);i.deliver("update-info-changed",{"a":"\"x"});})(window.__SHELL_IPC__))js");
}

}  // namespace
