#include "system_proxy/task.hpp"

#include "ipc/service_call.hpp"
#include "platform/tcp_probe.hpp"

namespace ortavo_app::system_proxy {

namespace json = ortavo::json;

namespace {

using namespace std::chrono_literals;

bool text_is(const json::Value& object, const char* member, std::initializer_list<std::string_view> texts) {
  auto it = object.find(member);
  if (it == object.end() || !it->is_string()) return false;
  const auto& text = it->get_ref<const std::string&>();
  for (auto t : texts)
    if (text == t) return true;
  return false;
}

struct Outcome {
  ProxyStatus status;
  Stage stage = Stage::apply;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

void report(ortavo::shell::Application& app, ProxyFailure failure, Stage stage) {
  system_proxy_failure_event(failure, stage == Stage::restore);
  (void)app.emit(error_event, failure_payload(failure, stage));
}

// What one pass keeps between passes.
struct TaskState {
  ProxyStatus recovery_status;
  std::optional<Outcome> last_report;
  std::uint8_t failed_probes = 0;

  void count_failed_probe() {
    if (failed_probes < 255) ++failed_probes;
  }
};

ProxyStatus start_up_recovery(SystemProxyManager& manager) {
  std::lock_guard guard(manager.lock());
  auto& state = manager.lease_state();
  auto loaded = load_lease(state.platform->files, state.lease_path);
  if (!loaded) return Failed{loaded.error()};
  if (!*loaded) return {};
  state.lease = std::move(*loaded);
  return system_proxy_restore(state);
}

// The link is down or the engine did not answer: keep the proxy while its
// listener answers, and put the user's settings back once it has failed twice.
Outcome without_answer(SystemProxyManager& manager, TaskState& task, const TaskOptions& options) {
  std::optional<LoopbackListener> listener;
  {
    std::lock_guard guard(manager.lock());
    if (auto address = installed_proxy_address(manager.lease_state())) listener = parse_loopback_listener(*address);
  }
  if (!listener) return {};
  if (options.probe(*listener)) {
    task.failed_probes = 0;
    return {};
  }
  task.count_failed_probe();
  if (task.failed_probes < 2) return {};
  std::lock_guard guard(manager.lock());
  return {system_proxy_restore(manager.lease_state()), Stage::restore};
}

Outcome act(SystemProxyManager& manager, TaskState& task, const TaskOptions& options, const ProxyIntent& intent,
            std::uint64_t noted) {
  auto& wake = *manager.wake_signal();
  const std::string listener = intent.listener.text();
  switch (intent.kind) {
    case IntentKind::remove: {
      task.failed_probes = 0;
      std::lock_guard guard(manager.lock());
      auto& state = manager.lease_state();
      const ProxyStatus status = system_proxy_restore(state);
      if (status) state.suspended = false;
      return {status, Stage::restore};
    }
    case IntentKind::keep: {
      std::lock_guard guard(manager.lock());
      return {verify_installed_proxy(manager.lease_state(), listener), Stage::apply};
    }
    case IntentKind::ensure: {
      if (options.probe(intent.listener)) {
        task.failed_probes = 0;
        std::lock_guard guard(manager.lock());
        // The exit's restore may have run while the probe waited: nothing may be installed after it.
        if (wake.sends() != noted || manager.shutting_down.load()) return {};
        return {proxy_install(manager.lease_state(), listener), Stage::apply};
      }
      std::lock_guard guard(manager.lock());
      auto& state = manager.lease_state();
      if (installed_proxy_address(state) != listener) return {Failed{ProxyFailure::listener_unusable}, Stage::apply};
      if (auto verified = verify_installed_proxy(state, listener); !verified) return {verified, Stage::apply};
      task.count_failed_probe();
      if (task.failed_probes < 2) return {};
      return {Failed{ProxyFailure::listener_unusable}, Stage::apply};
    }
  }
  return {};
}

}  // namespace

Decision decide_intent(const json::Value& mode, const std::optional<std::string>& tunnel) {
  if (!mode.is_object()) return ProxyFailure::unavailable;
  auto it = mode.find("mode");
  if (it == mode.end() || !it->is_string()) return ProxyFailure::unavailable;
  if (text_is(mode, "mode", {"tun", "local_proxy"})) return ProxyIntent{};
  if (text_is(mode, "activeMode", {"tun", "local_proxy"})) return ProxyIntent{};
  if (!text_is(mode, "mode", {"system_proxy"})) return ProxyFailure::unavailable;
  auto can_change = mode.find("canChange");
  if ((tunnel == "stopped" || tunnel == "failed") && can_change != mode.end() && can_change->is_boolean() &&
      can_change->get<bool>())
    return ProxyIntent{};
  auto port = json::non_negative_member(mode, "listenPort");
  if (!port) return ProxyFailure::listener_unusable;
  auto address = mode.find("listenAddress");
  if (address == mode.end() || !address->is_string()) return ProxyFailure::listener_unusable;
  auto listener = parse_loopback_listener(address->get_ref<const std::string&>(), *port);
  if (!listener) return ProxyFailure::listener_unusable;
  if (tunnel == "connected" && text_is(mode, "activeMode", {"system_proxy"}))
    return ProxyIntent{IntentKind::ensure, *listener};
  return ProxyIntent{IntentKind::keep, *listener};
}

json::Value failure_payload(ProxyFailure failure, Stage stage) {
  const bool restore = stage == Stage::restore;
  const char* shown = failure == ProxyFailure::external_change ? "ownership" : (restore ? "restore" : "apply");
  return json::Value{{"code", "E_SYSTEM_PROXY"}, {"message", failure_message(failure, restore)}, {"stage", shown}};
}

bool probe_listener(const LoopbackListener& listener) {
  return ortavo::platform::tcp_probe::accepts_connections(0x7F000001, listener.port, 250ms);
}

asio::awaitable<void> system_proxy_task(std::shared_ptr<SystemProxyManager> manager,
                                        std::weak_ptr<ipc::ServiceBridge> weak_bridge,
                                        std::shared_ptr<ortavo::shell::Application> app, TaskOptions options) {
  auto& wake = *manager->wake_signal();
  TaskState task;
  const ProxyStatus recovered = start_up_recovery(*manager);
  if (!recovered) report(*app, recovered.error(), Stage::restore);
  // An external change at start-up leaves nothing to protect; any other failure keeps installs off for good.
  if (!recovered && recovered.error() != ProxyFailure::external_change) task.recovery_status = recovered;
  (void)wake.mark_seen();

  for (;;) {
    auto bridge = weak_bridge.lock();
    if (!bridge || manager->shutting_down.load()) co_return;
    const std::uint64_t noted = wake.mark_seen();

    std::optional<ipc::ServiceResult> answer;
    if (bridge->link_state() == ortavo::ipc::LinkState::Ready)
      answer = co_await ipc::call_service(*bridge, "connection.mode.get", json::Value::object());
    // The answer may already be stale: start over with what woke us.
    if (wake.sends() != noted) continue;

    Outcome outcome;
    if (!answer || !*answer) {
      outcome = without_answer(*manager, task, options);
    } else {
      const auto tunnel = bridge->tunnel_state();
      const json::Value& reply = **answer;
      const json::Value* mode = &reply;
      if (reply.is_object())
        if (auto it = reply.find("connectionMode"); it != reply.end()) mode = &*it;
      const Decision decision = decide_intent(*mode, tunnel);
      if (const auto* failure = std::get_if<ProxyFailure>(&decision)) {
        outcome = {Failed{*failure}, Stage::apply};
      } else {
        const auto& intent = std::get<ProxyIntent>(decision);
        if (intent.kind != IntentKind::remove && !task.recovery_status)
          outcome = {task.recovery_status, Stage::apply};
        else if (wake.sends() != noted || manager->shutting_down.load())
          outcome = {};
        else
          outcome = act(*manager, task, options, intent, noted);
      }
    }

    if (outcome.status) {
      task.last_report.reset();
    } else {
      if (task.last_report != outcome) report(*app, outcome.status.error(), outcome.stage);
      task.last_report = outcome;
      if (outcome.stage == Stage::apply) {
        const std::uint64_t before_stop = wake.sends();
        (void)co_await ipc::call_service(*bridge, "stop", json::Value::object());
        // The stop wakes us itself; that wake is no news, and a failure that persists must not turn into a
        // stream of "connection.mode.get" and "stop" without the pause between passes.
        wake.mark_seen_if(before_stop + 1);
      }
    }
    bridge.reset();  // the task must not keep the bridge alive while it waits
    (void)co_await wake.wait_changed(ortavo::async::Clock::now() + options.interval);
  }
}

}  // namespace ortavo_app::system_proxy
