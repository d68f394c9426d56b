#pragma once
// The service bridge: the managed state ("bridge") through which commands
// reach the engine. The generic service call is in service_call.hpp, the
// service-link task in service_link.hpp.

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
                ortavo::async::Sender<SubscriptionCommand> subscriptions,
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
  ortavo::async::Sender<SubscriptionCommand> subscriptions_;
  std::shared_ptr<system_proxy::SystemProxyManager> system_proxy_;
  mutable std::mutex tunnel_mutex_;
  std::optional<std::string> tunnel_state_;
  mutable std::mutex info_mutex_;
  std::optional<ServiceInfo> service_info_;
};

// True when the last tunnel state is "connecting", "connected",
// "reconnecting" or "preparing" (exact bytes).
bool tunnel_is_active(const ServiceBridge& bridge);

}  // namespace ortavo_app::ipc
