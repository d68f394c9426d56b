#include "window_quit.hpp"

#include <cstdlib>

#include "ipc/bridge.hpp"
#include "journal.hpp"
#include "system_proxy/manager.hpp"
#include "window.hpp"

namespace ortavo_app::window {

namespace shell = ortavo::shell;

namespace {

// What the shell would let go of had its loop ended normally.
void release_shell(shell::Application& app) {
  for (const auto& label : app.window_labels())
    if (auto window = app.window(label)) (void)window->destroy();
  for (const auto& service : app.services()) service->stop();
}

}  // namespace

void end_process_now(int code) { std::_Exit(code); }

bool tunnel_active(shell::Application& app) {
  auto bridge = app.state<ipc::ServiceBridge>();
  return bridge && ipc::tunnel_is_active(*bridge);
}

void request_quit(shell::Application& app, const ProcessEnd& end) {
  if (!tunnel_active(app)) {
    quit_now(app, false, end);
    return;
  }
  // The host keeps no record of the pending question: a second request asks again.
  reveal_main_window(app);
  (void)app.emit(quit_requested_event, {{"tunnelUp", true}});
}

void journal_quit(bool tunnel_up) { journal::record(journal::JournalKind::quit, {{"tunnel_up", tunnel_up}}); }

void quit_now(shell::Application& app, bool tunnel_up, const ProcessEnd& end) {
  journal_quit(tunnel_up);
  exit_application(app, end);
}

void exit_application(shell::Application& app, const ProcessEnd& end) {
  if (app.exit(0)) return;
  // The exit event will never come, so its restore runs here: no way out may leave the user's proxy pointed at
  // a port nobody listens on.
  restore_system_proxy_at_exit(app);
  release_shell(app);
  end(0);
}

void restore_system_proxy_at_exit(shell::Application& app) {
  auto bridge = app.state<ipc::ServiceBridge>();
  if (!bridge || !bridge->system_proxy()) return;
  system_proxy::system_proxy_shutdown(*bridge->system_proxy());
}

void quit_request(shell::Invocation& invocation) {
  request_quit(invocation.app());
  invocation.resolve(nullptr);
}

void quit_confirmed(shell::Invocation& invocation) {
  // The user has confirmed: no second question, whatever the tunnel does now.
  auto& app = invocation.app();
  quit_now(app, tunnel_active(app));
  invocation.resolve(nullptr);
}

}  // namespace ortavo_app::window
