#include "platform/clipboard.hpp"

#include <utility>

namespace ortavo::platform::clipboard {

std::expected<void, ClipboardError> FakeClipboard::set_text(std::string_view text) {
  std::lock_guard guard(mutex_);
  if (auto failure = std::exchange(next_failure_, std::nullopt)) {
    // Opened but not placed: the old content is gone all the same.
    if (*failure == ClipboardError::failed) text_.reset();
    return std::unexpected(*failure);
  }
  text_ = std::string(text);
  return {};
}

void FakeClipboard::clear_if(const std::function<bool(const std::optional<std::string>&)>& holds) {
  std::lock_guard guard(mutex_);
  if (holds(text_)) text_.reset();
}

void FakeClipboard::fail_next(ClipboardError error) {
  std::lock_guard guard(mutex_);
  next_failure_ = error;
}

std::optional<std::string> FakeClipboard::text() const {
  std::lock_guard guard(mutex_);
  return text_;
}

void FakeClipboard::replace(std::string text) {
  std::lock_guard guard(mutex_);
  text_ = std::move(text);
}

}  // namespace ortavo::platform::clipboard
