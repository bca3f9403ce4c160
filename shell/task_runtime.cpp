/*
 * Runs tasks on detached worker threads that share one Pool through a shared_ptr, so the pool
 * outlives the runtime while any worker still holds it. spawn queues a task and either wakes a
 * waiting worker or starts another thread; a worker that waits 30 seconds without work leaves
 * while more than keep_idle threads remain.
 */
#include "shell/task_runtime.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

namespace shell {

TaskRuntime::TaskRuntime(unsigned keep_idle) : pool_(std::make_shared<Pool>()) { pool_->keep_idle = keep_idle; }

TaskRuntime::~TaskRuntime() {
  std::lock_guard lock(pool_->mutex);
  pool_->stopping = true;
  pool_->queue.clear();
  pool_->cv.notify_all();
}

void TaskRuntime::spawn(std::function<void()> task) {
  std::lock_guard lock(pool_->mutex);
  pool_->queue.push_back(std::move(task));
  // A waiting worker is woken only when the idle workers at least match the queued tasks: with one
  // idle and two queued, a new thread is started instead.
  if (pool_->idle >= pool_->queue.size()) {
    pool_->cv.notify_one();
    return;
  }
  ++pool_->threads;
  std::thread(worker, pool_).detach();
}

void TaskRuntime::worker(std::shared_ptr<Pool> pool) {
  std::unique_lock lock(pool->mutex);
  for (;;) {
    if (pool->queue.empty()) {
      ++pool->idle;
      const bool woke =
          pool->cv.wait_for(lock, std::chrono::seconds(30), [&] { return pool->stopping || !pool->queue.empty(); });
      --pool->idle;
      if (pool->stopping || (!woke && pool->threads > pool->keep_idle)) break;
      if (pool->queue.empty()) continue;
    }
    auto task = std::move(pool->queue.front());
    pool->queue.pop_front();
    lock.unlock();
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "task failed: %s\n", e.what());
    }
    lock.lock();
    if (pool->stopping) break;
  }
  --pool->threads;
}

}  // namespace shell
