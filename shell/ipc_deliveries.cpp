/*
 * Builds the scripts that hand events to a page's bridge, and batches deliveries for the main
 * thread. push adds to the newest batch only while nothing else was posted to the main thread
 * after it, which it checks by comparing that batch's post_mark with posted_to_main(). Otherwise
 * push posts a new batch due one interval after the last run. push_at_once runs its delivery at
 * once only when no batch is still on its way. Each posted task holds the batch and only a weak
 * reference to the state, so after the queue is gone its tasks do nothing.
 */
#include "shell/ipc_deliveries.h"

#include <cstdint>
#include <mutex>

#include <nlohmann/json.hpp>

#include "shell/main_thread.h"
#include "shell/owned.h"

namespace shell {

void append_delivery(std::string& script, std::string_view event, std::string_view payload_json, bool later) {
  script += later ? "i.deliverLater(" : "i.deliver(";
  // Dumped as JSON so the event name arrives as a quoted, escaped string literal; the payload is
  // JSON already and goes in as it is.
  script += nlohmann::json(event).dump();
  script += ',';
  script += payload_json;
  script += ");";
}

std::string delivery_script(std::string_view calls) {
  std::string script = "(function(i){if(!i)return;";
  script += calls;
  script += "})(window.__SHELL_IPC__)";
  return script;
}

namespace {

using Clock = std::chrono::steady_clock;

struct Batch {
  std::vector<Delivery> items;
  std::uint64_t post_mark = 0;  // the count of tasks posted to the main thread with it
  bool done = false;
};

}  // namespace

struct DeliveryQueue::State : std::enable_shared_from_this<State> {
  std::chrono::milliseconds interval;
  Run run;
  std::mutex mutex;
  std::shared_ptr<Batch> newest;  // the batch an event may still join
  std::size_t on_the_way = 0;     // batches posted and not run yet
  Clock::time_point last_run{};
  bool alive = true;

  // With the lock held.
  void post(std::shared_ptr<Batch> batch, Clock::time_point due) {
    ++on_the_way;
    newest = batch;
    // post_mark is the post count this task got; later posts raise the count, which closes the
    // batch to new events.
    batch->post_mark = post_to_main_by(due, [weak = weak_from_this(), batch] {
      if (auto self = weak.lock()) self->run_batch(*batch);
    });
  }

  void run_batch(Batch& batch) {
    std::vector<Delivery> items;
    {
      std::lock_guard lock(mutex);
      // done keeps a batch from running twice; alive is false once the queue is destroyed.
      if (!alive || batch.done) return;
      batch.done = true;
      --on_the_way;
      if (newest.get() == &batch) newest.reset();
      last_run = Clock::now();
      // The items are taken under the lock but run after it is released, so `run` may push again
      // without locking the same mutex twice.
      items.swap(batch.items);
    }
    run(items);
  }
};

DeliveryQueue::DeliveryQueue(std::chrono::milliseconds interval, Run run) : state_(std::make_shared<State>()) {
  state_->interval = interval;
  state_->run = std::move(run);
}

DeliveryQueue::~DeliveryQueue() {
  std::lock_guard lock(state_->mutex);
  state_->alive = false;
  state_->newest.reset();
}

void DeliveryQueue::push(Delivery delivery) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  // Joining after other main-thread work was posted would run this event before that work; a
  // closed batch makes push start a new one instead.
  if (auto& b = s.newest; b && !b->done && b->post_mark == posted_to_main()) {
    b->items.push_back(std::move(delivery));
    return;
  }
  auto batch = std::make_shared<Batch>();
  batch->items.push_back(std::move(delivery));
  // Before any run, last_run is the clock's epoch, so the due time is past and the batch runs on
  // the next turn; with an interval of 16 ms and a run at t, a push at t+5 is due at t+16.
  s.post(std::move(batch), s.last_run + s.interval);
}

bool DeliveryQueue::push_at_once(Delivery delivery) {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    if (s.on_the_way > 0) {
      auto batch = std::make_shared<Batch>();
      batch->items.push_back(std::move(delivery));
      // A due time of min() sends the batch behind the earlier ones already queued, with no wait.
      s.post(std::move(batch), Clock::time_point::min());
      return false;
    }
  }
  std::vector<Delivery> items;
  items.push_back(std::move(delivery));
  // Called with no lock held, for the same reason as in run_batch.
  s.run(items);
  return true;
}

}  // namespace shell
