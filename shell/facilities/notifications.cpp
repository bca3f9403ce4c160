/*
 * Initialises libnotify with the product name at start, then shows one notification for each call
 * to show.
 */
#include "shell/facilities/notifications.h"

#include <libnotify/notify.h>

#include "shell/app.h"
#include "shell/owned.h"

namespace shell {

std::expected<void, std::string> Notifications::start(App& app) {
  // Failing to reach the service is not fatal: each notification reports it again.
  notify_init(app.context().config.product_name.c_str());
  return {};
}

std::expected<void, std::string> Notifications::show(const std::string& title, const std::string& body) {
  // When notify_init failed at start, every call to show fails here.
  if (!notify_is_initted()) return std::unexpected(std::string("notifications are not available"));
  auto n = Ref<NotifyNotification>::adopt(notify_notification_new(title.c_str(), body.c_str(), nullptr));
  ErrorHandle error;
  const bool ok = notify_notification_show(n, error.out());
  // The service's own error text is returned when it gave one.
  if (!ok) return std::unexpected(std::string(error ? error->message : "the notification could not be shown"));
  return {};
}

}  // namespace shell
