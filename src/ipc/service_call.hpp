#pragma once
// The generic service call: the one road of every command to the engine, its
// gates, and the handler of `ipc_call`.
//
// Command handlers take the whole invocation, decode their own arguments with
// the shell's texts and answer exactly once; the asynchronous ones are
// coroutines that the dispatcher spawns on the async runtime:
//
//   asio::co_spawn(runtime, ipc::handle_ipc_call(std::move(invocation)), asio::detached);

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "common/json.hpp"
#include "ipc/bridge.hpp"
#include "ipc/command_error.hpp"
#include "ortavo-ipc/client.hpp"
#include "shell/shell.hpp"

namespace ortavo_app::ipc {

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

}  // namespace ortavo_app::ipc
