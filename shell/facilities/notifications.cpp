#include "shell/facilities/notifications.h"

#include <libnotify/notify.h>

#include "shell/app.h"

namespace shell {

std::expected<void, std::string> Notifications::start(App& app) {
  // Failing to reach the service is not fatal: each notification reports it again.
  notify_init(app.context().config.product_name.c_str());
  return {};
}

std::expected<void, std::string> Notifications::show(const std::string& title, const std::string& body) {
  if (!notify_is_initted()) return std::unexpected(std::string("notifications are not available"));
  NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  GError* error = nullptr;
  const bool ok = notify_notification_show(n, &error);
  g_object_unref(n);
  if (!ok) {
    std::string text = error ? error->message : "the notification could not be shown";
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  return {};
}

}  // namespace shell
