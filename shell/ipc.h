#pragma once
// A page's request to the native side and its one-time answer.
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace shell {

class App;

// The answer handle of one request. Copies share one answer: the first resolve or reject
// wins and later ones are ignored. Safe to answer from any thread. A request whose last
// copy goes unanswered is rejected then with kDroppedUnanswered, so the page's promise
// never hangs (and the sink lets go of what it holds).
class Reply {
 public:
  // `sink` receives (ok, JSON text of the value or of the error) exactly once.
  using Sink = std::function<void(bool ok, std::string json)>;
  static constexpr const char* kDroppedUnanswered = "the request was dropped without an answer";
  Reply() = default;
  explicit Reply(Sink sink);

  void resolve(const nlohmann::json& value) const;
  void reject(const nlohmann::json& error) const;
  // Resolves with a value already written as JSON text (where member order must hold).
  void resolve_serialized(std::string json_text) const;
  bool answered() const;

 private:
  struct State {
    std::mutex mutex;
    Sink sink;
    bool answered = false;
    ~State();
  };
  void answer(bool ok, std::string json_text) const;
  std::shared_ptr<State> state_;
};

struct InvokeRequest {
  std::string command;
  nlohmann::json args = nlohmann::json::object();  // named arguments, an object
  std::string window_label;                        // the calling window; set by the shell, never by the page
  App* app = nullptr;
  Reply reply;
};

// Answers the request with a result: its value (null for none) or its error's text.
template <class T>
void answer(const InvokeRequest& request, const std::expected<T, std::string>& result) {
  if (!result)
    request.reply.reject(result.error());
  else if constexpr (std::is_void_v<T>)
    request.reply.resolve(nullptr);
  else
    request.reply.resolve(*result);
}

// Handles the program's own commands. Returns false, without answering, for a name it
// does not know; the shell then rejects the call with "Command {} not found".
using CommandHandler = std::function<bool(InvokeRequest& request)>;

}  // namespace shell
