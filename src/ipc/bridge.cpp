#include "ipc/bridge.hpp"

#include <array>
#include <utility>

#include "contract.hpp"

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

namespace {

// A record with no flag and no engine detail.
CommandError plain(std::string code, std::string message) {
  CommandError error;
  error.code = std::move(code);
  error.message = std::move(message);
  return error;
}

CommandError params_shape() { return plain("E_INVALID_PARAMS", "params.shape"); }

struct ClientErrorMapping {
  CommandError operator()(const client::Pipe&) const { return plain("E_LINK_FAILED", "link.pipe"); }
  CommandError operator()(const client::HelloUnanswered&) const {
    return plain("E_PEER_REJECTED", "link.peer_rejected");
  }
  CommandError operator()(const client::Contract&) const { return plain("E_CONTRACT", "link.protocol"); }
  CommandError operator()(const client::Frame&) const { return plain("E_FRAME", "link.frame"); }
  CommandError operator()(const client::HelloRefused& e) const { return plain(e.code, "link.incompatible"); }
  CommandError operator()(const client::UnknownOp& e) const {
    auto error = plain("E_UNKNOWN_OP", "op.unsupported:" + e.op);
    error.unsupported = true;
    return error;
  }
  CommandError operator()(const client::UpdateRequired&) const {
    auto error = plain("E_UPDATE_REQUIRED", "build.withdrawn");
    error.update_required = true;
    return error;
  }
  CommandError operator()(const client::Rejected& e) const {
    auto error = plain(e.code, e.update_detail.value_or("op.rejected"));
    error.reason = e.reason;
    error.minimum_bytes = e.minimum_bytes;
    error.retry_after_ms = e.retry_after_ms;
    return error;
  }
  CommandError operator()(const client::Timeout&) const { return plain("E_TIMEOUT", "op.timeout"); }
  CommandError operator()(const client::LinkDown& e) const {
    return plain("E_SERVICE_UNAVAILABLE", "link." + std::string(client::link_state_name(e.state)));
  }
  CommandError operator()(const client::Dropped&) const { return plain("E_LINK_DROPPED", "op.dropped"); }
  // Members of the envelope inside the parameters: the same refusal as a
  // parameter value of the wrong shape.
  CommandError operator()(const client::ReservedParam&) const { return params_shape(); }
};

bool wakes_system_proxy(std::string_view op) {
  return op == "start" || op == "stop" || op == "connection.mode.set";
}

// Members the envelope writes itself; parameters carrying one would be
// spliced into the envelope beside them.
bool holds_envelope_member(const json::Value& params) {
  for (const char* member : {"version", "id", "op"})
    if (params.contains(member)) return true;
  return false;
}

}  // namespace

std::optional<CommandError> forbid_tray_panel_service_control(std::string_view label) {
  if (label != "tray-panel") return std::nullopt;
  return plain("E_FORBIDDEN", "window.service_control_forbidden");
}

CommandError command_error_from_client(const client::ClientError& error) {
  return std::visit(ClientErrorMapping{}, error);
}

asio::awaitable<ServiceResult> call_service(const ServiceBridge& bridge, std::string op, json::Value params,
                                            client::Sensitivity sensitivity) {
  const bool wake = wakes_system_proxy(op);
  auto answer = co_await client::client_request(*bridge.client(), op, std::move(params), sensitivity);
  if (wake && bridge.system_proxy()) system_proxy::wake_system_proxy(*bridge.system_proxy());
  if (!answer) co_return std::unexpected(command_error_from_client(answer.error()));
  co_return std::move(*answer);
}

asio::awaitable<ServiceResult> ipc_call(const ServiceBridge& bridge, std::string_view window_label, std::string op,
                                        std::optional<json::Value> params) {
  if (auto forbidden = forbid_tray_panel_service_control(window_label)) co_return std::unexpected(*forbidden);
  if (contract::is_secret_op(contract::secret_ops_contract(), op))
    co_return std::unexpected(plain("E_SECRET_OP", "op.secret:" + op));
  json::Value handed_on = json::Value::object();
  if (params && !params->is_null()) {
    if (!params->is_object() || holds_envelope_member(*params)) co_return std::unexpected(params_shape());
    handed_on = std::move(*params);
  }
  co_return co_await call_service(bridge, std::move(op), std::move(handed_on));
}

void answer_service_result(ortavo::shell::Invocation& invocation, ServiceResult result) {
  if (result) {
    invocation.resolve(std::move(*result));
  } else {
    invocation.reject(command_error_to_json(std::move(result.error())));
  }
}

std::expected<std::shared_ptr<ServiceBridge>, std::string> take_window_and_bridge(
    const ortavo::shell::Invocation& invocation) {
  if (auto window = invocation.window(); !window) return std::unexpected(window.error());
  return invocation.state<ServiceBridge>("bridge");
}

asio::awaitable<void> handle_ipc_call(ortavo::shell::Invocation invocation) {
  auto bridge = take_window_and_bridge(invocation);
  if (!bridge) {
    invocation.reject(bridge.error());
    co_return;
  }
  auto op = invocation.arg<std::string>("op");
  if (!op) {
    invocation.reject(op.error());
    co_return;
  }
  auto params = invocation.optional_arg<json::Value>("params");
  if (!params) {
    invocation.reject(params.error());
    co_return;
  }
  auto result = co_await ipc_call(**bridge, invocation.window_label(), std::move(*op), std::move(*params));
  answer_service_result(invocation, std::move(result));
}

}  // namespace ortavo_app::ipc
