#include "window_events.hpp"

#include <algorithm>

#include "deeplink.hpp"
#include "ipc/bridge.hpp"
#include "window.hpp"
#include "window_quit.hpp"

namespace ortavo_app::window {

namespace shell = ortavo::shell;

namespace {

void follow_visibility(shell::Application& app, std::string_view label) {
  auto window = app.window(label);
  if (!window) return;
  bool hide = false;
  if (auto visible = window->is_visible(); visible && !*visible) hide = true;
  if (!hide)
    if (auto minimized = window->is_minimized(); minimized && *minimized) hide = true;
  if (hide)
    (void)window->hide_web_view();
  else
    (void)window->show_web_view();
}

}  // namespace

void on_run_event(shell::Application& app, const shell::RunEvent& event) {
  switch (event.kind) {
    case shell::RunEventKind::exit_requested:
      // The client lives on in the tray; only the quit path's request carries a code.
      if (event.exit_request && !event.exit_request->code) event.exit_request->prevent();
      break;
    case shell::RunEventKind::exit: restore_system_proxy_at_exit(app); break;
    // The session's end or a plain kill quits without asking, and is journaled as every quit is.
    case shell::RunEventKind::stop_signal: journal_quit(tunnel_active(app)); break;
    case shell::RunEventKind::ready: break;
  }
}

void on_window_event(shell::Application& app, shell::Window& window, const shell::WindowEvent& event) {
  const std::string& label = window.label();
  switch (event.kind) {
    case shell::WindowEventKind::resized: follow_visibility(app, label); break;
    case shell::WindowEventKind::close_requested:
      if (label != main_label) break;
      event.prevent_close();
      hide_main_window(app);
      break;
    case shell::WindowEventKind::destroyed:
      if (auto bridge = app.state<ipc::ServiceBridge>())
        bridge->send_subscription(ipc::subscription::Unsubscribe{label});
      (void)window_state(app)->shrunk_min_size_update(label, false);
      break;
    case shell::WindowEventKind::focused:
      if (label == main_label) window_state(app)->follow_focus(event.focused);
      break;
    case shell::WindowEventKind::moved:
    case shell::WindowEventKind::scale_factor_changed: break;
  }
}

void on_second_instance(shell::Application& app, const std::vector<std::string>& args, std::string_view cwd) {
  (void)cwd;
  for (const auto& argument : args) {
    auto link = deeplink::deep_link_from_arg(argument);
    if (!link) continue;
    if (auto box = app.state<deeplink::DeepLinkBox>()) deeplink::deep_link_box_set(*box, std::move(*link));
    break;
  }
  if (std::ranges::find(args, minimized_switch) == args.end()) reveal_main_window(app);
}

}  // namespace ortavo_app::window
