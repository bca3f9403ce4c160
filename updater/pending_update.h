#pragma once
// The pending-update slot: the one process-wide record the update window is to show.
//
// A lock around an optional UpdateInfo, created on first use (once, also when threads
// arrive together), empty at first, never saved. Readers get a copy; writers hand in a
// record of their own, which replaces the held one whole. The lock is held only to move a
// record in or copy one out: no network, file, window or event work happens under it, and
// nothing done under it can leave the slot half written.
#include <optional>

#include "updater/update_info.h"

namespace updater {

// Replaces the slot's content with `record`; none empties it. Callers keep their own
// record and hand in a copy (clone_update_info).
void set_pending_update(std::optional<UpdateInfo> record);

// A copy of the record the slot holds, or none; the slot is unchanged.
std::optional<UpdateInfo> pending_update_copy();

// Empties the slot.
void clear_pending_update();

}  // namespace updater
