#pragma once
// The per-user system proxy's manager, as far as the bridge and the exit path
// need it today: its lease state behind a lock, the wake signal of the
// system-proxy task, and the restore at exit. Installing and keeping the
// proxy, and the lease file itself, arrive with the system-proxy task.

// Standard headers come before Asio's: its configuration only sees the
// library's aligned_alloc once a standard header is in, and every unit must
// agree on how coroutine frames are freed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "common/json.hpp"
#include "ortavo-ipc/async.hpp"

namespace ortavo_app::system_proxy {

// A watch cell without a value: senders mark it changed, the one receiver
// (the system-proxy task) waits for a change. Sending never blocks; changes
// that arrive while nobody waits collapse into one.
class WakeSignal {
 public:
  void send();
  // Consumes a pending change without waiting.
  bool take_changed();
  // Waits until a change is pending (and consumes it) or the deadline passes;
  // false on the deadline or when the caller was cancelled.
  asio::awaitable<bool> wait_changed(ortavo::ipc::Clock::time_point deadline);
  // How many sends there were, for tests and diagnostics.
  std::uint64_t sends() const;

 private:
  mutable std::mutex mutex_;
  bool changed_ = false;
  std::uint64_t sends_ = 0;
  ortavo::ipc::Parker* waiter_ = nullptr;
};

// Status of system_proxy_restore: success, also when there was nothing to restore.
inline constexpr std::uint8_t restore_ok = 255;
// The live settings are no longer the ones the host installed.
inline constexpr std::uint8_t restore_external_change = 3;

struct LeaseState {
  std::optional<std::filesystem::path> lease_path;  // none without an application data folder
  std::optional<ortavo::json::Value> lease;         // the lease record while the host's proxy is installed
  bool suspended = false;
};

class SystemProxyManager {
 public:
  SystemProxyManager(std::optional<std::filesystem::path> lease_path, std::shared_ptr<WakeSignal> wake);

  std::mutex& lock() { return mutex_; }
  LeaseState& lease_state() { return lease_state_; }  // only with lock() held
  const std::shared_ptr<WakeSignal>& wake_signal() const { return wake_; }

  std::atomic<bool> shutting_down{false};  // set once at exit, never cleared
  std::atomic<bool> disabled{false};

 private:
  std::mutex mutex_;
  LeaseState lease_state_;
  std::shared_ptr<WakeSignal> wake_;
};

// Makes the system-proxy task run a pass now; never blocks, never fails.
void wake_system_proxy(SystemProxyManager& manager);

// Call with the manager's lock held. Nothing is installed yet, so there is
// never a lease to restore: the answer is restore_ok.
std::uint8_t system_proxy_restore(LeaseState& state);

}  // namespace ortavo_app::system_proxy
