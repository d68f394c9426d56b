#pragma once
// The service bridge: the managed state ("bridge") through which commands
// reach the engine, the generic service call, and the service-link task that
// turns the client's reports into host events and per-window event streams.
//
// Command handlers take the whole invocation, decode their own arguments with
// the shell's texts and answer exactly once; the asynchronous ones are
// coroutines that the dispatcher spawns on the async runtime:
//
//   asio::co_spawn(runtime, ipc::handle_ipc_call(std::move(invocation)), asio::detached);

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <asio/awaitable.hpp>

#include "common/filetime.hpp"
#include "common/json.hpp"
#include "ipc/command_error.hpp"
#include "ortavo-ipc/client.hpp"
#include "shell/shell.hpp"
#include "system_proxy/manager.hpp"

namespace ortavo_app::ipc {

// What the interface is told about the engine after a hello.
struct ServiceInfo {
  std::string service_version;
  std::string service_os;  // empty when the engine sent none
  std::string role;        // "user", "admin", or the engine's own text
  std::uint64_t seq = 0;   // of the hello's snapshot; 0 when it carries none
  std::uint32_t contract_version = 0;

  friend bool operator==(const ServiceInfo&, const ServiceInfo&) = default;
};

ServiceInfo service_info_from_hello(const ortavo::ipc::HelloAnswer& hello);

// {"contractVersion","serviceVersion","serviceOs","role","seq"} in exactly
// this order: the answer of service_hello and the payload of "service-hello".
std::string serialize_service_hello(const ServiceInfo& info);

namespace subscription {
struct Subscribe {
  std::string label;
  std::shared_ptr<ortavo::shell::Channel> channel;
};
struct Unsubscribe {
  std::string label;
};
}  // namespace subscription

using SubscriptionCommand = std::variant<subscription::Subscribe, subscription::Unsubscribe>;

class ServiceBridge {
 public:
  ServiceBridge(std::shared_ptr<ortavo::ipc::ServiceClient> client, ortavo::ipc::LinkTaskHandle link_task,
                ortavo::ipc::Sender<SubscriptionCommand> subscriptions,
                std::shared_ptr<system_proxy::SystemProxyManager> system_proxy);
  // Ends the client's link task.
  ~ServiceBridge();
  ServiceBridge(const ServiceBridge&) = delete;
  ServiceBridge& operator=(const ServiceBridge&) = delete;

  const std::shared_ptr<ortavo::ipc::ServiceClient>& client() const { return client_; }
  const std::shared_ptr<system_proxy::SystemProxyManager>& system_proxy() const { return system_proxy_; }

  // The client's state at this moment (never cached here).
  ortavo::ipc::LinkState link_state() const;

  // Queues a subscription command for the service-link task; never waits.
  // Once the task has ended the command is dropped without notice.
  void send_subscription(SubscriptionCommand command);

  // Copies under the value's own mutex. Neither value is ever cleared, so both
  // survive a link loss.
  std::optional<std::string> tunnel_state() const;
  std::optional<ServiceInfo> service_info() const;

  // Replaces the tunnel state; true when it changed (none before, or other bytes).
  bool store_tunnel_state(std::string state);
  void store_service_info(ServiceInfo info);

 private:
  std::shared_ptr<ortavo::ipc::ServiceClient> client_;
  ortavo::ipc::LinkTaskHandle link_task_;
  ortavo::ipc::Sender<SubscriptionCommand> subscriptions_;
  std::shared_ptr<system_proxy::SystemProxyManager> system_proxy_;
  mutable std::mutex tunnel_mutex_;
  std::optional<std::string> tunnel_state_;
  mutable std::mutex info_mutex_;
  std::optional<ServiceInfo> service_info_;
};

// True when the last tunnel state is "connecting", "connected",
// "reconnecting" or "preparing" (exact bytes).
bool tunnel_is_active(const ServiceBridge& bridge);

// The gate of every service command: the tray panel may not drive the
// service. "tray-panel" exactly gets E_FORBIDDEN / window.service_control_forbidden.
std::optional<CommandError> forbid_tray_panel_service_control(std::string_view label);

// The interface's view of a client failure.
CommandError command_error_from_client(const ortavo::ipc::ClientError& error);

using ServiceResult = std::expected<ortavo::json::Value, CommandError>;

// The one road to the engine: sends `op` with `params` (an object, possibly
// empty) and answers the engine's whole answer object or the mapped failure.
// After "start", "stop" and "connection.mode.set" it wakes the system-proxy
// task whatever the outcome.
asio::awaitable<ServiceResult> call_service(const ServiceBridge& bridge, std::string op, ortavo::json::Value params,
                                            ortavo::ipc::Sensitivity sensitivity = ortavo::ipc::Sensitivity::plain);

// The generic call's logic once its arguments are decoded: the tray-panel,
// secret-operation and parameter-shape gates (nothing is sent when one
// refuses), then call_service. Absent `params` or null mean no parameters.
asio::awaitable<ServiceResult> ipc_call(const ServiceBridge& bridge, std::string_view window_label, std::string op,
                                        std::optional<ortavo::json::Value> params);

// Resolves the invocation with the answer object, or rejects it with the
// error's JSON object.
void answer_service_result(ortavo::shell::Invocation& invocation, ServiceResult result);

// The first two inputs of every service command: the calling window (its
// label is the invocation's) and the "bridge" state; the failure is the
// shell's text.
std::expected<std::shared_ptr<ServiceBridge>, std::string> take_window_and_bridge(
    const ortavo::shell::Invocation& invocation);

// Handler of the command `ipc_call`: takes the calling window, the "bridge"
// state, "op" and the optional "params", runs ipc_call and answers.
asio::awaitable<void> handle_ipc_call(ortavo::shell::Invocation invocation);

using TaskCommandHandler = asio::awaitable<void> (*)(ortavo::shell::Invocation);

// Emits "service-link" with the state's lower-case name to every window and
// host listener.
ortavo::shell::Result<void> emit_service_link(ortavo::shell::Application& app, ortavo::ipc::LinkState state);

// Stores a changed tunnel state ("state" of a tunnel object; anything else is
// ignored), then wakes the system-proxy task and refreshes the tray.
void apply_tunnel_state(ServiceBridge& bridge, ortavo::shell::Application& app, const ortavo::json::Value* tunnel);

struct ServiceLinkOptions {
  // The time written into the synthetic snapshot.
  ortavo::filetime::Clock clock = ortavo::filetime::system_now;
};

// The service-link task: runs until the client's event channel closes.
asio::awaitable<void> service_link_task(std::shared_ptr<ortavo::shell::Application> app,
                                        std::shared_ptr<ServiceBridge> bridge,
                                        ortavo::ipc::Receiver<ortavo::ipc::ClientEvent> events,
                                        ortavo::ipc::Receiver<SubscriptionCommand> subscriptions,
                                        ServiceLinkOptions options = {});

}  // namespace ortavo_app::ipc
