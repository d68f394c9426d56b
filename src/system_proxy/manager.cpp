#include "system_proxy/manager.hpp"

#include <asio/this_coro.hpp>

#include <utility>

#include "journal.hpp"
#include "platform/gnome_proxy.hpp"
#include "platform/registry.hpp"

namespace ortavo_app::system_proxy {

namespace reg = ortavo::platform::registry;
namespace wininet = ortavo::platform::wininet;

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

std::uint64_t WakeSignal::mark_seen() {
  std::lock_guard lock(mutex_);
  changed_ = false;
  return sends_;
}

void WakeSignal::mark_seen_if(std::uint64_t count) {
  std::lock_guard lock(mutex_);
  if (sends_ == count) changed_ = false;
}

asio::awaitable<bool> WakeSignal::wait_changed(ortavo::async::Clock::time_point deadline) {
  ortavo::async::Parker parker(co_await asio::this_coro::executor);
  // A frame destroyed while it waits (the runtime shutting down) must not stay the waiter.
  ortavo::async::OnScopeExit forget{[this, &parker] {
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
    if (outcome != ortavo::async::Parker::Outcome::woken) co_return false;
  }
}

std::uint64_t WakeSignal::sends() const {
  std::lock_guard lock(mutex_);
  return sends_;
}

namespace {

struct MachinePlatform {
  std::unique_ptr<reg::Registry> registry;
  std::unique_ptr<wininet::ProxyOptions> options;
};

}  // namespace

std::shared_ptr<ProxyPlatform> machine_proxy_platform(const ortavo::platform::process::Environment& environment) {
  auto machine = std::make_shared<MachinePlatform>();
  machine->registry = reg::make_file_registry(reg::default_registry_folders(environment));
  machine->options = ortavo::platform::gnome_proxy::make_desktop_proxy_options(*machine->registry);
  return std::make_shared<ProxyPlatform>(
      ProxyPlatform{*machine->registry, *machine->options, ortavo::platform::file_steps::system_file_steps(), machine});
}

SystemProxyManager::SystemProxyManager(std::optional<std::filesystem::path> lease_path,
                                       std::shared_ptr<WakeSignal> wake, std::shared_ptr<ProxyPlatform> platform)
    : wake_(std::move(wake)) {
  lease_state_.lease_path = std::move(lease_path);
  lease_state_.platform =
      platform ? std::move(platform) : machine_proxy_platform(ortavo::platform::process::system_environment());
}

void wake_system_proxy(SystemProxyManager& manager) {
  if (const auto& wake = manager.wake_signal()) wake->send();
}

std::string_view failure_message(ProxyFailure failure, bool restore) {
  if (failure == ProxyFailure::external_change) return "systemProxy.externalChange";
  return restore ? "systemProxy.restoreFailed" : "systemProxy.applyFailed";
}

void system_proxy_failure_event(ProxyFailure failure, bool restore) {
  journal::record(
      journal::JournalKind::error,
      {{"source", "SystemProxy"}, {"code", "E_SYSTEM_PROXY"}, {"message", failure_message(failure, restore)}});
}

void system_proxy_shutdown(SystemProxyManager& manager) {
  manager.shutting_down.store(true);
  wake_system_proxy(manager);
  std::lock_guard guard(manager.lock());
  const ProxyStatus status = system_proxy_restore(manager.lease_state());
  if (!status) system_proxy_failure_event(status.error(), true);
}

}  // namespace ortavo_app::system_proxy
