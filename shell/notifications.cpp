#include "shell/notifications.hpp"

namespace ortavo::shell {
namespace {

// Takes the pending failure, if any: each fail_next() fails exactly one call.
std::optional<ShellError> take_failure(std::optional<std::string>& pending) {
  if (!pending) return std::nullopt;
  ShellError error{std::move(*pending)};
  pending.reset();
  return error;
}

}  // namespace

Result<void> FakeNotificationService::show(const Notification& notification) {
  std::lock_guard lock(mutex_);
  if (auto failure = take_failure(next_failure_)) return std::unexpected(std::move(*failure));
  shown_.push_back(notification);
  return {};
}

void FakeNotificationService::fail_next(std::string text) {
  std::lock_guard lock(mutex_);
  next_failure_ = std::move(text);
}

std::vector<Notification> FakeNotificationService::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

Result<void> FakeUrlOpener::open_url(std::string_view url) {
  std::lock_guard lock(mutex_);
  if (auto failure = take_failure(next_failure_)) return std::unexpected(std::move(*failure));
  opened_.emplace_back(url);
  return {};
}

void FakeUrlOpener::fail_next(std::string text) {
  std::lock_guard lock(mutex_);
  next_failure_ = std::move(text);
}

std::vector<std::string> FakeUrlOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

}  // namespace ortavo::shell
