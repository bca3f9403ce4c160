#include "shell/ipc_deliveries.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "shell/main_thread.h"
#include "shell/owned.h"

namespace shell {

void append_delivery(std::string& script, std::string_view event, std::string_view payload_json) {
  script += "i.deliver(";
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
  bool held = false;            // waiting for its time on a timer
  bool posted = false;          // queued on the main loop
  std::uint64_t post_mark = 0;  // once posted: the count of tasks posted then
  bool done = false;
};

}  // namespace

struct DeliveryQueue::State : std::enable_shared_from_this<State> {
  std::chrono::milliseconds interval;
  Run run;
  std::mutex mutex;
  std::shared_ptr<Batch> newest;  // the batch an event may still join
  Clock::time_point last_run{};
  bool alive = true;

  // With the lock held.
  void post(const std::shared_ptr<Batch>& batch) {
    batch->held = false;
    batch->posted = true;
    batch->post_mark = post_to_main_unhooked([self = shared_from_this(), batch] { self->run_batch(batch); });
  }

  void run_batch(const std::shared_ptr<Batch>& batch) {
    std::vector<Delivery> items;
    {
      std::lock_guard lock(mutex);
      if (!alive || batch->done) return;
      batch->done = true;
      if (newest == batch) newest.reset();
      last_run = Clock::now();
      items.swap(batch->items);
    }
    run(items);
  }

  void hold(const std::shared_ptr<Batch>& batch, Clock::duration wait) {
    batch->held = true;
    struct Due {
      std::weak_ptr<State> state;
      std::shared_ptr<Batch> batch;
    };
    const auto ms = std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::milliseconds>(wait).count());
    timeout_owned(
        G_PRIORITY_DEFAULT, static_cast<guint>(ms),
        +[](gpointer data) -> gboolean {
          auto* due = static_cast<Due*>(data);
          auto self = due->state.lock();
          if (!self) return G_SOURCE_REMOVE;
          bool mine = false;
          {
            std::lock_guard lock(self->mutex);
            // Otherwise work posted meanwhile has sent it ahead of itself.
            mine = due->batch->held;
            due->batch->held = false;
          }
          if (mine) self->run_batch(due->batch);
          return G_SOURCE_REMOVE;
        },
        Due{weak_from_this(), batch});
  }
};

DeliveryQueue::DeliveryQueue(std::chrono::milliseconds interval, Run run) : state_(std::make_shared<State>()) {
  state_->interval = interval;
  state_->run = std::move(run);
  hook_ = add_before_post_hook([weak = std::weak_ptr<State>(state_)] {
    auto s = weak.lock();
    if (!s) return;
    std::lock_guard lock(s->mutex);
    if (s->newest && s->newest->held) s->post(s->newest);
  });
}

DeliveryQueue::~DeliveryQueue() {
  remove_before_post_hook(hook_);
  std::lock_guard lock(state_->mutex);
  state_->alive = false;
  state_->newest.reset();
}

void DeliveryQueue::push(Delivery delivery) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  if (auto& b = s.newest; b && !b->done && (b->held || (b->posted && b->post_mark == posted_to_main()))) {
    b->items.push_back(std::move(delivery));
    return;
  }
  auto batch = std::make_shared<Batch>();
  batch->items.push_back(std::move(delivery));
  s.newest = batch;
  const auto since = Clock::now() - s.last_run;
  if (since >= s.interval)
    s.post(batch);
  else
    s.hold(batch, s.interval - since);
}

}  // namespace shell
