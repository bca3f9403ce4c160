#pragma once
// The update-window routine: keeps a given record in the pending-update slot, then builds
// the window "updates" or brings it forward and hands its page the record.
#include <optional>

#include "updater/update_info.h"

namespace shell {
class App;
}

namespace updater {

// Every failure inside is dropped; nothing is reported to the caller.
void open_update_window(shell::App& app, std::optional<UpdateInfo> update);

}  // namespace updater
