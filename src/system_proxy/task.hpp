#pragma once
// The system-proxy task: once a second, or at once when woken, it asks the
// engine for its connection mode and installs, keeps or removes the per-user
// proxy; a failure is journaled and shown to every window once per kind, and
// a failure to install or keep the proxy tells the engine to "stop".

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <asio/awaitable.hpp>

#include "common/json.hpp"
#include "ipc/bridge.hpp"
#include "shell/shell.hpp"
#include "system_proxy/manager.hpp"

namespace ortavo_app::system_proxy {

inline constexpr std::string_view error_event = "system-proxy-error";

enum class IntentKind { ensure, keep, remove };

struct ProxyIntent {
  IntentKind kind = IntentKind::remove;
  LoopbackListener listener;  // for ensure and keep
  friend bool operator==(const ProxyIntent&, const ProxyIntent&) = default;
};

// An intent, or the failure that ends the pass in stage apply.
using Decision = std::variant<ProxyIntent, ProxyFailure>;

Decision decide_intent(const ortavo::json::Value& connection_mode, const std::optional<std::string>& tunnel_state);

enum class Stage { apply, restore };

// {"code": "E_SYSTEM_PROXY", "message": ..., "stage": ...}; an external change shows as stage "ownership".
ortavo::json::Value failure_payload(ProxyFailure failure, Stage stage);

// Connects to the listener, giving up after 250 ms, and closes at once.
bool probe_listener(const LoopbackListener& listener);

struct TaskOptions {
  std::chrono::milliseconds interval{1000};
  std::function<bool(const LoopbackListener&)> probe = probe_listener;
};

asio::awaitable<void> system_proxy_task(std::shared_ptr<SystemProxyManager> manager,
                                        std::weak_ptr<ipc::ServiceBridge> bridge,
                                        std::shared_ptr<ortavo::shell::Application> app, TaskOptions options = {});

}  // namespace ortavo_app::system_proxy
