#include "system_proxy/manager.hpp"

#include <asio/this_coro.hpp>

#include <utility>

namespace ortavo_app::system_proxy {

void WakeSignal::send() {
  std::lock_guard lock(mutex_);
  changed_ = true;
  ++sends_;
  if (waiter_) waiter_->wake();
}

bool WakeSignal::take_changed() {
  std::lock_guard lock(mutex_);
  return std::exchange(changed_, false);
}

asio::awaitable<bool> WakeSignal::wait_changed(ortavo::ipc::Clock::time_point deadline) {
  ortavo::ipc::Parker parker(co_await asio::this_coro::executor);
  // A frame destroyed while it waits (the runtime shutting down) must not stay the waiter.
  ortavo::ipc::OnScopeExit forget{[this, &parker] {
    std::lock_guard lock(mutex_);
    if (waiter_ == &parker) waiter_ = nullptr;
  }};
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (std::exchange(changed_, false)) co_return true;
      parker.arm();
      waiter_ = &parker;
    }
    auto outcome = co_await parker.wait(deadline);
    std::lock_guard lock(mutex_);
    waiter_ = nullptr;
    if (std::exchange(changed_, false)) co_return true;
    if (outcome != ortavo::ipc::Parker::Outcome::woken) co_return false;
  }
}

std::uint64_t WakeSignal::sends() const {
  std::lock_guard lock(mutex_);
  return sends_;
}

SystemProxyManager::SystemProxyManager(std::optional<std::filesystem::path> lease_path,
                                       std::shared_ptr<WakeSignal> wake)
    : wake_(std::move(wake)) {
  lease_state_.lease_path = std::move(lease_path);
}

void wake_system_proxy(SystemProxyManager& manager) {
  if (const auto& wake = manager.wake_signal()) wake->send();
}

std::uint8_t system_proxy_restore(LeaseState& state) {
  (void)state;
  return restore_ok;
}

}  // namespace ortavo_app::system_proxy
