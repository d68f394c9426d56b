// The desktop's notification and URL-opening services, as the host registers them with the shell. The host
// shows its toasts through the notification service and opens web pages itself; no page may call either.
// The real services live in shell/gtk/notifications.hpp; the recording fakes are below.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace ortavo::shell {

struct Notification {
  std::string title;
  std::string body;  // plain text
  bool operator==(const Notification&) const = default;
};

// May be called from any thread.
class NotificationService : public Service {
 public:
  std::string_view name() const override { return "notifications"; }
  virtual Result<void> show(const Notification& notification) = 0;
};

class UrlOpener : public Service {
 public:
  std::string_view name() const override { return "url-opener"; }
  virtual Result<void> open_url(std::string_view url) = 0;
};

class FakeNotificationService : public NotificationService {
 public:
  Result<void> show(const Notification& notification) override;
  void fail_next(std::string text = "the notification service is unavailable");
  std::vector<Notification> shown() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Notification> shown_;
  std::optional<std::string> next_failure_;
};

class FakeUrlOpener : public UrlOpener {
 public:
  Result<void> open_url(std::string_view url) override;
  void fail_next(std::string text = "no program opens this address");
  std::vector<std::string> opened() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::optional<std::string> next_failure_;
};

}  // namespace ortavo::shell
