// The desktop notification service (org.freedesktop.Notifications on the session bus, through GDBus) and the
// URL opener (the desktop's default handler, through GIO).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "shell/notifications.hpp"
#include "shell/tray.hpp"

namespace ortavo::shell::gtk {

class DbusNotificationService : public NotificationService {
 public:
  // Every notification names the application and carries its icon (none: no picture). bus_address empty: the
  // user's session bus.
  DbusNotificationService(std::string app_name, std::optional<TrayImage> app_icon, std::string bus_address = {},
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
      : app_name_(std::move(app_name)),
        app_icon_(std::move(app_icon)),
        bus_address_(std::move(bus_address)),
        timeout_(timeout) {}
  Result<void> show(const Notification& notification) override;

 private:
  std::string app_name_;
  std::optional<TrayImage> app_icon_;
  std::string bus_address_;
  std::chrono::milliseconds timeout_;
};

class GioUrlOpener : public UrlOpener {
 public:
  Result<void> open_url(std::string_view url) override;
};

}  // namespace ortavo::shell::gtk
