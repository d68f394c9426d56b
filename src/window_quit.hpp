#pragma once
// The quit path: asking the user while a tunnel is up, journaling the quit,
// handing the exit to the event loop, and ending the process when the loop
// cannot take it.

#include <functional>

#include "shell/shell.hpp"

namespace ortavo_app::window {

// Ends the process with the code, without returning. The default ends it at
// once (no static destructors, which other threads may still be using).
using ProcessEnd = std::function<void(int code)>;
void end_process_now(int code);

// Whether the registered bridge's last tunnel state is an active one; false
// before the bridge is registered.
bool tunnel_active(ortavo::shell::Application& app);

// While a tunnel is active the user decides: reveals "main" and sends
// "quit-requested"; otherwise quits at once.
void request_quit(ortavo::shell::Application& app, const ProcessEnd& end = end_process_now);
// The quit's journal record.
void journal_quit(bool tunnel_up);
// Journals the quit and ends the application (exit_application).
void quit_now(ortavo::shell::Application& app, bool tunnel_up, const ProcessEnd& end = end_process_now);
// Hands exit code 0 to the event loop. When the loop cannot take it,
// restores the system proxy, releases the shell's windows and tray icons and
// ends the process itself.
void exit_application(ortavo::shell::Application& app, const ProcessEnd& end = end_process_now);
// The exit's system-proxy steps; nothing before the bridge is registered.
void restore_system_proxy_at_exit(ortavo::shell::Application& app);

void quit_request(ortavo::shell::Invocation& invocation);
void quit_confirmed(ortavo::shell::Invocation& invocation);

}  // namespace ortavo_app::window
