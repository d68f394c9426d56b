#include "clipboard_clearer.hpp"

#include <system_error>
#include <utility>

namespace ortavo_app::clipboard_clearer {

ClipboardClearer::~ClipboardClearer() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool ClipboardClearer::clear_at(Clock::time_point at, std::function<void()> clear) {
  {
    std::lock_guard guard(mutex_);
    if (stopping_) return false;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    waiting_.emplace(at, std::move(clear));
  }
  changed_.notify_all();
  return true;
}

void ClipboardClearer::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (waiting_.empty()) {
      changed_.wait(lock);
      continue;
    }
    auto first = waiting_.begin();
    if (Clock::now() < first->first) {
      // Woken early by a new clear (perhaps due sooner) or by the end: look again.
      changed_.wait_until(lock, first->first);
      continue;
    }
    std::function<void()> clear = std::move(first->second);
    waiting_.erase(first);
    // The clear reaches the clipboard through the main thread: never wait for it holding the lock.
    lock.unlock();
    clear();
    clear = nullptr;
    lock.lock();
  }
}

ClipboardClearer& process_clipboard_clearer() {
  static auto* clearer = new ClipboardClearer;
  return *clearer;
}

}  // namespace ortavo_app::clipboard_clearer
