#pragma once
// The command table: every command the interface may invoke, by exact name,
// with where it runs (to completion on the main thread, or as a task on the
// async runtime) and who answers it. The dispatcher holds no state; the
// managed states a command takes are looked up anew at every call.

#include <asio/any_io_executor.hpp>

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "ipc/bridge.hpp"
#include "ipc/service_call.hpp"
#include "shell/shell.hpp"

namespace ortavo_app::commands {

// What the dispatcher needs beyond the invocation.
struct CommandRuntime {
  // The async runtime's executor: task commands run there, never on the main thread.
  asio::any_io_executor tasks;
  // Whether the web-view runtime is installed; no answer counts as false.
  std::function<bool()> webview2_present;
};

enum class Mode { main, task };

using MainHandler = void (*)(ortavo::shell::Invocation& invocation, const CommandRuntime& runtime);

struct CommandRow {
  std::string_view name;
  Mode mode;
  MainHandler main = nullptr;              // Mode::main
  ipc::TaskCommandHandler task = nullptr;  // Mode::task: spawned with the whole invocation
};

// The rows in table order.
std::span<const CommandRow> command_table();
// Exact, case-sensitive, byte-for-byte; null when the name is no command.
const CommandRow* find_command(std::string_view name);

// True when the name is a command: the invocation is then answered, now or
// later, by that command. False leaves the invocation untouched, and the
// shell answers "Command <name> not found".
bool invoke_handler(ortavo::shell::Invocation& invocation, const CommandRuntime& runtime);
// The same as the shell's command handler.
ortavo::shell::CommandHandler make_invoke_handler(CommandRuntime runtime);

}  // namespace ortavo_app::commands
