// Native events on their way to the pages: batched, yet every event arrives, in order,
// and in order with the other work sent to the main thread.
#include <chrono>
#include <functional>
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

// What a page emits goes to the pages at once, unless a native event emitted before it is
// still on its way (held for batching, or queued): then right behind that one, never ahead.
TEST_F(Deliveries, APageEventGoesAtOnceButNeverAheadOfANativeEvent) {
  auto page_event = [this](int n) {
    return queue.push_at_once({std::nullopt, "shift-changed", "\"p" + std::to_string(n) + "\""});
  };
  struct Case {
    const char* name;
    std::function<void()> before;  // native work before the page's event
    bool at_once;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"nothing on its way", [] {}, true, {"e\"p0\""}},
      {"a native event held for batching",
       [this] {
         event(0);
         drain(1);
         event(1);  // within the interval of the batch that just ran
       },
       false,
       {"e0", "e1", "e\"p0\"", "w9"}},
      {"a native event queued behind other work",
       [this] {
         work(0);
         event(0);
       },
       false,
       {"w0", "e0", "e\"p0\"", "w9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    c.before();
    const bool at_once = page_event(0);
    EXPECT_EQ(at_once, c.at_once);
    // What must follow the page's event (its emit's answer) is posted when it did not go at once.
    if (!at_once) work(9);
    drain(c.expected.size());
    EXPECT_EQ(log, c.expected);
    // Nothing stays behind for the next case.
    std::this_thread::sleep_for(20ms);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
}

TEST_F(Deliveries, EventsAfterAPageEventKeepTheirOrder) {
  event(0);
  drain(1);
  event(1);  // held
  EXPECT_FALSE(queue.push_at_once({std::nullopt, "shift-changed", "\"p\""}));
  event(2);  // after the page's event: joins it or follows it, never goes ahead
  work(0);
  drain(5);
  EXPECT_EQ(log, (std::vector<std::string>{"e0", "e1", "e\"p\"", "e2", "w0"}));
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

// The main thread's one queue.
struct MainQueue : ::testing::Test {
  std::vector<std::string> log;
  void SetUp() override { shell::mark_main_thread(); }
  void drain(std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (log.size() < count && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, TRUE);
  }
};

TEST_F(MainQueue, AWaitingTaskGoesOnWhenWorkIsPostedAfterIt) {
  const auto far = std::chrono::steady_clock::now() + 1h;
  shell::post_to_main_by(far, [this] { log.emplace_back("held"); });
  shell::post_to_main([this] { log.emplace_back("after"); });
  drain(2);
  EXPECT_EQ(log, (std::vector<std::string>{"held", "after"}));
}

TEST_F(MainQueue, RunsAtOnceOnlyWithNothingQueuedAhead) {
  shell::post_to_main([this] { log.emplace_back("posted"); });
  shell::run_or_post_to_main([this] { log.emplace_back("behind"); });
  EXPECT_TRUE(log.empty());
  drain(2);
  shell::run_or_post_to_main([this] { log.emplace_back("at once"); });
  EXPECT_EQ(log, (std::vector<std::string>{"posted", "behind", "at once"}));
}

TEST_F(MainQueue, ALoneWaitingTaskRunsOnItsTime) {
  shell::post_to_main_by(std::chrono::steady_clock::now() + 5ms, [this] { log.emplace_back("held"); });
  drain(1);
  EXPECT_EQ(log, std::vector<std::string>{"held"});
}

TEST_F(MainQueue, ATaskThatTurnsTheLoopItselfLetsTheOthersRun) {
  // A task waiting in a loop of its own (a modal wait) for work posted after it.
  shell::post_to_main([this] {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (log.empty() && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, TRUE);
    log.emplace_back("outer");
  });
  shell::post_to_main([this] { log.emplace_back("inner"); });
  drain(2);
  EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer"}));
}

TEST_F(MainQueue, TasksFromManyThreadsKeepEachThreadsOrder) {
  constexpr int kThreads = 4, kEach = 2000;
  constexpr std::size_t kTotal = std::size_t{kThreads} * kEach;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i)
        shell::post_to_main([this, t, i] { log.push_back(std::to_string(t) + ":" + std::to_string(i)); });
    });
  drain(kTotal);
  for (auto& th : threads) th.join();
  drain(kTotal);
  ASSERT_EQ(log.size(), kTotal);
  std::vector<int> next(kThreads, 0);
  for (const auto& entry : log) {
    const int t = entry[0] - '0', i = std::stoi(entry.substr(2));
    ASSERT_EQ(i, next[t]) << "thread " << t << "'s tasks out of order";
    ++next[t];
  }
}

TEST(DeliveryScript, CallsTheBridgeForEachEventInOrder) {
  std::string calls;
  shell::append_delivery(calls, "download-progress", "1");
  shell::append_delivery(calls, "update-info-changed", R"({"a":"\"x"})");
  EXPECT_EQ(
      shell::delivery_script(calls),
      R"js((function(i){if(!i)return;i.deliver("download-progress",1);i.deliver("update-info-changed",{"a":"\"x"});})(window.__SHELL_IPC__))js");
  // One to be handled in a task of its own takes its place among the others.
  shell::append_delivery(calls, "shortcut-opacity", "0.55", true);
  shell::append_delivery(calls, "download-progress", "2");
  EXPECT_EQ(
      shell::delivery_script(calls),
      R"js((function(i){if(!i)return;i.deliver("download-progress",1);i.deliver("update-info-changed",{"a":"\"x"});i.deliverLater("shortcut-opacity",0.55);i.deliver("download-progress",2);})(window.__SHELL_IPC__))js");
}

}  // namespace
