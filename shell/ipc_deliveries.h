#pragma once
// Native events on their way to the pages. A stream of events (a download's progress, one
// per piece received) reaches each page as one script per few milliseconds instead of one
// per event, and every event still arrives, in the order emitted and in order with the
// other work sent to the main thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct Delivery {
  std::optional<std::string> label;  // the page of one window, or every page when empty
  std::string event;
  std::string payload_json;
  // Handed to the page's listeners in a task of its own rather than at once (still in
  // order with every other delivery): an event a page emitted and was answered for goes
  // to the other pages so, and the emitter, which shares their web process, goes on with
  // its answer before they handle the event.
  bool later = false;
};

// Appends to `script` the call that hands one event to a page's bridge (at once, or in a
// task of its own when `later`); `script` then runs every call it holds in order, and does
// nothing in a page without the bridge.
void append_delivery(std::string& script, std::string_view event, std::string_view payload_json, bool later = false);
// Wraps the calls appended so far into the script a page runs.
std::string delivery_script(std::string_view calls);

// Collects deliveries from any thread and hands them, in batches and in order, to `run` on
// the main thread. An event joins the newest batch while nothing else was posted to the
// main thread after that batch. A batch runs at once when the previous one ran at least
// `interval` ago, and otherwise waits in the main thread's queue until then; work posted
// to the main thread meanwhile sends it on ahead of itself, so no event is overtaken by
// work posted after it, and no event waits longer than `interval`.
class DeliveryQueue {
 public:
  using Run = std::function<void(std::vector<Delivery>& batch)>;
  DeliveryQueue(std::chrono::milliseconds interval, Run run);
  // Batches not yet run are dropped.
  ~DeliveryQueue();
  DeliveryQueue(const DeliveryQueue&) = delete;
  DeliveryQueue& operator=(const DeliveryQueue&) = delete;

  void push(Delivery delivery);
  // Main thread. A delivery that must not wait for batching (an event a page emitted): runs
  // at once when no earlier delivery is still on its way, and answers true; otherwise goes
  // right behind those, without waiting, and answers false (what must follow it then has
  // to be posted to the main thread).
  bool push_at_once(Delivery delivery);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace shell
