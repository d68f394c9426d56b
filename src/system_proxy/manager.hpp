#pragma once
// The per-user system proxy's manager: one per interface process, shared by
// the system-proxy task, the bridge and the exit path. It holds the lease
// state behind its mutex, the wake signal of the task, and the flag that the
// exit sets; its restore at exit puts the user's settings back.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "common/async.hpp"
#include "common/json.hpp"
#include "platform/process.hpp"
#include "system_proxy/settings.hpp"

namespace ortavo_app::system_proxy {

// A watch cell holding the wake count: senders increment it, the one receiver
// (the system-proxy task) marks the count it has seen and waits for a change.
// Sending never blocks; changes that arrive while nobody waits collapse into one.
class WakeSignal {
 public:
  void send();
  // Consumes a pending change without waiting.
  bool take_changed();
  // The count now, with any pending change consumed: it counts as seen.
  std::uint64_t mark_seen();
  // The same, but only while the count is still `count`: a later wake stays pending.
  void mark_seen_if(std::uint64_t count);
  // Waits until a change is pending (and consumes it) or the deadline passes;
  // false on the deadline or when the caller was cancelled.
  asio::awaitable<bool> wait_changed(ortavo::async::Clock::time_point deadline);
  // The wake count: how many sends there were.
  std::uint64_t sends() const;

 private:
  mutable std::mutex mutex_;
  bool changed_ = false;
  std::uint64_t sends_ = 0;
  ortavo::async::Parker* waiter_ = nullptr;
};

// The machine's proxy settings: the stand-in registry in the user's config
// folder, the desktop's proxy settings where GNOME's are installed (else the
// modelled options), and the real files.
std::shared_ptr<ProxyPlatform> machine_proxy_platform(const ortavo::platform::process::Environment& environment);

class SystemProxyManager {
 public:
  // Without a platform the machine's is used, made now but touching nothing
  // until a lease or a capture needs it.
  SystemProxyManager(std::optional<std::filesystem::path> lease_path, std::shared_ptr<WakeSignal> wake,
                     std::shared_ptr<ProxyPlatform> platform = nullptr);

  std::mutex& lock() { return mutex_; }
  LeaseState& lease_state() { return lease_state_; }  // only with lock() held
  const std::shared_ptr<WakeSignal>& wake_signal() const { return wake_; }

  std::atomic<bool> shutting_down{false};  // set once at exit, never cleared

 private:
  std::mutex mutex_;
  LeaseState lease_state_;
  std::shared_ptr<WakeSignal> wake_;
};

// Makes the system-proxy task run a pass now; never blocks, never fails.
void wake_system_proxy(SystemProxyManager& manager);

// The message a failure is shown and journaled with: "systemProxy.externalChange"
// for an external change, else "systemProxy.restoreFailed" or "systemProxy.applyFailed".
std::string_view failure_message(ProxyFailure failure, bool restore);

// The journal record of a failure (kind "error", source "SystemProxy").
void system_proxy_failure_event(ProxyFailure failure, bool restore);

// On exit: no pass may install after this, and the user's settings go back.
// Failures are journaled only.
void system_proxy_shutdown(SystemProxyManager& manager);

}  // namespace ortavo_app::system_proxy
