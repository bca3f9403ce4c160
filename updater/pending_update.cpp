#include "updater/pending_update.h"

#include <mutex>
#include <utility>

namespace updater {
namespace {

struct Slot {
  std::mutex lock;
  std::optional<UpdateInfo> record;
};

// Built on first use; a function-local static is initialised exactly once.
Slot& slot() {
  static Slot s;
  return s;
}

}  // namespace

void set_pending_update(std::optional<UpdateInfo> record) {
  Slot& s = slot();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.record.swap(record);
  }
  // `record` now holds the previous content; it is released here, outside the lock.
}

std::optional<UpdateInfo> pending_update_copy() {
  Slot& s = slot();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.record) return std::nullopt;
  return clone_update_info(*s.record);
}

void clear_pending_update() { set_pending_update(std::nullopt); }

}  // namespace updater
