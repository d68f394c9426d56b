#include "ipc/bridge.hpp"

#include <utility>

namespace ortavo_app::ipc {

namespace client = ortavo::ipc;
namespace json = ortavo::json;

ServiceInfo service_info_from_hello(const client::HelloAnswer& hello) {
  ServiceInfo info;
  info.service_version = hello.service_version;
  info.service_os = hello.service_os;
  switch (hello.role.kind) {
    case client::ServiceRole::Kind::User: info.role = "user"; break;
    case client::ServiceRole::Kind::Admin: info.role = "admin"; break;
    case client::ServiceRole::Kind::Other: info.role = hello.role.other; break;
  }
  info.seq = hello.snapshot_seq;
  info.contract_version = hello.contract_version;
  return info;
}

std::string serialize_service_hello(const ServiceInfo& info) {
  return json::RecordWriter()
      .field("contractVersion", info.contract_version)
      .field("serviceVersion", info.service_version)
      .field("serviceOs", info.service_os)
      .field("role", info.role)
      .field("seq", info.seq)
      .finish();
}

ServiceBridge::ServiceBridge(std::shared_ptr<client::ServiceClient> client, client::LinkTaskHandle link_task,
                             ortavo::async::Sender<SubscriptionCommand> subscriptions,
                             std::shared_ptr<system_proxy::SystemProxyManager> system_proxy)
    : client_(std::move(client)),
      link_task_(std::move(link_task)),
      subscriptions_(std::move(subscriptions)),
      system_proxy_(std::move(system_proxy)) {}

ServiceBridge::~ServiceBridge() { link_task_.abort(); }

client::LinkState ServiceBridge::link_state() const {
  return client_ ? client_->link_state() : client::LinkState::Disconnected;
}

void ServiceBridge::send_subscription(SubscriptionCommand command) {
  // The channel has no bound, so this fails only once the task has ended.
  (void)subscriptions_.try_send(std::move(command));
}

std::optional<std::string> ServiceBridge::tunnel_state() const {
  std::lock_guard lock(tunnel_mutex_);
  return tunnel_state_;
}

std::optional<ServiceInfo> ServiceBridge::service_info() const {
  std::lock_guard lock(info_mutex_);
  return service_info_;
}

bool ServiceBridge::store_tunnel_state(std::string state) {
  std::lock_guard lock(tunnel_mutex_);
  const bool changed = !tunnel_state_ || *tunnel_state_ != state;
  tunnel_state_ = std::move(state);
  return changed;
}

void ServiceBridge::store_service_info(ServiceInfo info) {
  std::lock_guard lock(info_mutex_);
  service_info_ = std::move(info);
}

bool tunnel_is_active(const ServiceBridge& bridge) {
  auto state = bridge.tunnel_state();
  if (!state) return false;
  return *state == "connecting" || *state == "connected" || *state == "reconnecting" || *state == "preparing";
}

}  // namespace ortavo_app::ipc
