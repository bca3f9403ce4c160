// The app's event bus: native and page events to the pages and to native listeners, in the
// order they were sent.
#include "shell/app.h"

#include <cctype>

#include <fmt/format.h>

#include "shell/bench_probe.h"
#include "shell/command_args.h"
#include "shell/main_thread.h"

namespace shell {

namespace {

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  return true;
}

std::string to_json_text(const nlohmann::json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void App::answer_after_deliveries(const Reply& reply, bool delivered) {
  // The page hears its event's deliveries before its emit is answered, as when they go at
  // once; queued behind native events still on their way, the answer follows them there.
  if (delivered)
    reply.resolve(nullptr);
  else
    post_to_main([reply] { reply.resolve(nullptr); });
}

void App::run_deliveries(const std::vector<Delivery>& batch) {
  // One script per page for the whole batch, its events in order.
  for (auto& w : windows()) {
    if (!w->alive()) continue;
    std::string calls;
    for (const auto& d : batch)
      if ((!d.label || *d.label == w->label()) && w->listens(d.event))
        append_delivery(calls, d.event, d.payload_json, d.later);
    if (calls.empty()) continue;
    w->eval(delivery_script(calls));
    if (step_marks_on())
      for (const auto& d : batch) mark_step_text("delivered", d.event);
  }
}

void App::emit(std::string_view event, const nlohmann::json& payload) { emit_serialized(event, to_json_text(payload)); }

void App::emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) {
  emit_to_serialized(label, event, to_json_text(payload));
}

void App::emit_serialized(std::string_view event, std::string payload_json) {
  page_deliveries_.push({std::nullopt, std::string(event), std::move(payload_json)});
}

void App::emit_to_serialized(std::string_view label, std::string_view event, std::string payload_json) {
  page_deliveries_.push({std::string(label), std::string(event), std::move(payload_json)});
}

ListenerId App::listen(std::string event, EventHandler handler, ListenOn on) {
  std::lock_guard lock(listeners_mutex_);
  const ListenerId id = next_listener_++;
  listeners_.emplace(id, Listener{std::move(event), std::move(handler), on});
  return id;
}

void App::unlisten(ListenerId id) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.erase(id);
}

void App::notify_listeners(const std::string& event, const nlohmann::json& payload) {
  std::vector<EventHandler> on_worker, on_main;
  {
    std::lock_guard lock(listeners_mutex_);
    for (auto& [_, l] : listeners_)
      if (l.event == event) (l.on == ListenOn::MainThread ? on_main : on_worker).push_back(l.handler);
    if (!on_worker.empty()) queue_for_workers(event, std::move(on_worker), payload);
  }
  // Pages emit on the main thread: a drawing listener draws before the loop turns again.
  if (!on_main.empty())
    run_or_post_to_main([handlers = std::move(on_main), payload] {
      for (auto& h : handlers) h(payload);
    });
}

void App::queue_for_workers(const std::string& event, std::vector<EventHandler> handlers,
                            const nlohmann::json& payload) {
  auto delivery = [handlers = std::move(handlers), payload] {
    for (auto& h : handlers) h(payload);
  };
  auto queues = worker_deliveries_;
  {
    std::lock_guard pending_lock(queues->mutex);
    auto [it, first] = queues->pending.try_emplace(event);
    it->second.emplace_back(std::move(delivery));
    if (!first) return;  // the task already draining this event takes it in turn
  }
  spawn([queues, event] {
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard lock(queues->mutex);
        auto found = queues->pending.find(event);
        if (found->second.empty()) {
          queues->pending.erase(found);
          return;
        }
        next = std::move(found->second.front());
        found->second.pop_front();
      }
      next();
    }
  });
}

// The event bus's shell operations: a page listens to, stops listening to, or emits an
// event. Each runs once the request's event name has been checked.
struct App::EventOperations {
  static std::string event_name(const InvokeRequest& request) { return request.args["event"].get<std::string>(); }

  static void listen(App& app, Window*, InvokeRequest& request) {
    if (auto window = app.get_window(request.window_label)) window->add_listen(event_name(request));
    request.reply.resolve(nullptr);
  }

  static void unlisten(App& app, Window*, InvokeRequest& request) {
    if (auto window = app.get_window(request.window_label)) window->remove_listen(event_name(request));
    request.reply.resolve(nullptr);
  }

  static void emit(App& app, Window*, InvokeRequest& request) {
    const std::string name = event_name(request);
    auto window = app.get_window(request.window_label);
    bench_mark_first_emit(name);
    mark_step("page-emitted", name);
    const auto payload = request.args.value("payload", nlohmann::json());
    const bool hears_itself = window && window->listens(name);
    // A page that does not hear its own event is answered first: the pages share one web
    // process, and the emitter waiting on its answer (to draw, say) should not wait for
    // the other pages to handle the event before it goes on. Its answer takes a turn of
    // the web process's work to reach it, so the others handle the event in a turn after.
    if (!hears_itself) request.reply.resolve(nullptr);
    const bool delivered =
        app.page_deliveries_.push_at_once({std::nullopt, name, to_json_text(payload), !hears_itself});
    app.notify_listeners(name, payload);
    if (hears_itself) app.answer_after_deliveries(request.reply, delivered);
  }

  static void emit_to(App& app, Window*, InvokeRequest& request) {
    const std::string name = event_name(request);
    auto window = app.get_window(request.window_label);
    const auto target = request.args.value("target", nlohmann::json());
    if (!target.is_string()) {
      request.reply.reject(invalid_args_message("target", "emit_to", "expected a window label"));
      return;
    }
    const auto payload = request.args.value("payload", nlohmann::json());
    auto to = app.get_window(target.get<std::string>());
    const bool hears_itself = to && to == window && window->listens(name);
    if (!hears_itself) request.reply.resolve(nullptr);
    bool delivered = true;
    if (to) delivered = app.page_deliveries_.push_at_once({to->label(), name, to_json_text(payload), !hears_itself});
    app.notify_listeners(name, payload);
    if (hears_itself) app.answer_after_deliveries(request.reply, delivered);
  }

  static constexpr ShellOperation kRows[] = {
      {"listen", ActsOn::App, listen},
      {"unlisten", ActsOn::App, unlisten},
      {"emit", ActsOn::App, emit},
      {"emit_to", ActsOn::App, emit_to},
  };
};

std::span<const ShellOperation> App::event_operations() { return EventOperations::kRows; }

void App::handle_event_operation(std::string_view op, InvokeRequest& request) {
  auto event = request.args.value("event", nlohmann::json());
  if (!event.is_string() || !valid_event_name(event.get<std::string>())) {
    request.reply.reject(
        invalid_args_message("event", op, "event names may hold only letters, digits, '-', '/', ':' and '_'"));
    return;
  }
  const ShellOperation* row = find_operation(event_operations(), op);
  if (!row) {
    request.reply.reject(fmt::format("Command {} not found", request.command));
    return;
  }
  row->body(*this, nullptr, request);
}

}  // namespace shell
