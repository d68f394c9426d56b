#pragma once
// One thread that clears every ephemeral clipboard copy in its turn, instead of a sleeping thread per copy. The
// clears wait in the order of their times (copies of the same time in the order they were made); each runs at
// its own time and compares only against its own copy.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace ortavo_app::clipboard_clearer {

class ClipboardClearer {
 public:
  using Clock = std::chrono::steady_clock;

  ClipboardClearer() = default;
  ClipboardClearer(const ClipboardClearer&) = delete;
  ClipboardClearer& operator=(const ClipboardClearer&) = delete;
  // Drops the clears still waiting and joins the thread (so no clear may hold the clearer itself).
  ~ClipboardClearer();

  // Runs `clear` on the clearer's thread once `at` has come; the thread starts with the first clear. False when
  // it cannot be started: the clear is dropped.
  bool clear_at(Clock::time_point at, std::function<void()> clear);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<Clock::time_point, std::function<void()>> waiting_;  // guarded by mutex_
  bool stopping_ = false;                                            // guarded by mutex_
  std::thread thread_;                                               // started under mutex_
};

// The process's clearer. It is never destroyed: its thread may still wait for a clear when the process ends,
// and a copy made shortly before exit simply stays on the clipboard.
ClipboardClearer& process_clipboard_clearer();

}  // namespace ortavo_app::clipboard_clearer
