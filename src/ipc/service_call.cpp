#include "ipc/service_call.hpp"

#include <array>
#include <utility>

#include "contract.hpp"

namespace ortavo_app::ipc {

namespace client = ortavo::ipc;
namespace json = ortavo::json;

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
    // Something answers on the pipe, but not as the engine's account: the window says so instead of "not
    // responding", since starting the service would not help.
    if (e.untrusted_owner) return plain("E_SERVICE_UNTRUSTED", "link.untrusted_owner");
    return plain("E_SERVICE_UNAVAILABLE", "link." + std::string(client::link_state_name(e.state)));
  }
  CommandError operator()(const client::Dropped&) const { return plain("E_LINK_DROPPED", "op.dropped"); }
  // Members of the envelope inside the parameters: the same refusal as a
  // parameter value of the wrong shape.
  CommandError operator()(const client::ReservedParam&) const { return params_shape(); }
};

bool wakes_system_proxy(std::string_view op) { return op == "start" || op == "stop" || op == "connection.mode.set"; }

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
