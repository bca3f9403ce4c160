#pragma once
// The shell's multi-threaded task runtime: a pool that grows when every worker is busy,
// so a long task (a download) never starves the others, and lets idle workers go.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace shell {

class TaskRuntime {
 public:
  explicit TaskRuntime(unsigned keep_idle = 2);
  // Queued tasks that have not started are dropped; running ones finish on their own.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::function<void()> task);

 private:
  struct Pool {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
    unsigned idle = 0;
    unsigned threads = 0;
    unsigned keep_idle = 0;
    bool stopping = false;
  };
  static void worker(std::shared_ptr<Pool> pool);
  std::shared_ptr<Pool> pool_;
};

}  // namespace shell
