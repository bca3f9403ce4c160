#include "shell/ipc.h"

namespace shell {

Reply::Reply(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

Reply::State::~State() {
  // The last copy is going: nobody can answer any more. (No lock: nobody else holds it.)
  if (answered || !sink) return;
  answered = true;
  try {
    sink(false, nlohmann::json(kDroppedUnanswered).dump());
  } catch (...) {
    // A destructor cannot pass it on; the sink's captures are released all the same.
  }
}

void Reply::answer(bool ok, std::string json_text) const {
  if (!state_) return;
  Sink sink;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->answered) return;
    state_->answered = true;
    sink = std::move(state_->sink);
  }
  if (sink) sink(ok, std::move(json_text));
}

namespace {
std::string to_text(const nlohmann::json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

void Reply::resolve(const nlohmann::json& value) const { answer(true, to_text(value)); }
void Reply::reject(const nlohmann::json& error) const { answer(false, to_text(error)); }
void Reply::resolve_serialized(std::string json_text) const { answer(true, std::move(json_text)); }

bool Reply::answered() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->answered;
}

}  // namespace shell
