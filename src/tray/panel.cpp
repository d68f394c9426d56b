#include "tray/panel.hpp"

#include <cmath>

#include "context.hpp"
#include "journal.hpp"
#include "trace.hpp"
#include "tray/placement.hpp"
#include "window.hpp"

namespace ortavo_app::tray::panel {

namespace shell = ortavo::shell;

namespace {

constexpr shell::Rgba light_background{246, 247, 249, 255};
constexpr shell::Rgba dark_background{11, 14, 19, 255};

std::optional<std::string> caller_refused(std::string_view label) {
  if (label == tray_panel_label) return std::nullopt;
  return std::string(panel_only_text);
}

// The panel is not used from here on: its journal note, the hide, and the native menu at the icon at once, so
// that the user's click still gets a menu.
void fall_back_to_native_menu(shell::Application& app, TrayState& tray, const std::string& error) {
  trace::emit(journal::target, trace::Level::warn, {{"event", "tray.panel.unavailable"}, {"error", error}});
  hide_tray_panel(app);
  tray.panel_unavailable = true;
  (void)app.on_main([&] {
    if (!tray.tray_icon) return;
    (void)tray.tray_icon->set_show_menu_on_right_click(true);
    (void)tray.tray_icon->popup_menu();
  });
}

shell::Result<std::shared_ptr<shell::Window>> panel_window(shell::Application& app, TrayState& tray) {
  if (auto existing = app.window(tray_panel_label)) return existing;
  // The request runs on a thread of its own, and the model belongs to the main thread.
  const auto light = app.on_main([&] { return tray_panel_light(tray.current_model); });
  if (!light) return std::unexpected(light.error());
  auto built = app.build_window(tray_panel_window_config(*light));
  if (!built) return built;
  // The desktop window manager's corner and dark-mode attributes have no counterpart here.
  std::weak_ptr<shell::Application> weak = app.shared_from_this();
  (*built)->on_event([weak](const shell::WindowEvent& event) {
    if (auto app = weak.lock()) on_tray_panel_window_event(*app, event);
  });
  return built;
}

}  // namespace

shell::WindowConfig tray_panel_window_config(bool light) {
  shell::WindowConfig config;
  config.label = std::string(tray_panel_label);
  config.url = "index.html";
  config.title = std::string(context::product_name);
  config.width = panel_width;
  config.height = initial_panel_height;
  config.resizable = false;
  config.minimizable = false;
  config.maximizable = false;
  config.decorations = false;
  config.shadow = true;
  config.always_on_top = true;
  config.skip_taskbar = true;
  config.visible = false;
  config.focus = false;
  config.drag_drop = false;
  config.background = light ? light_background : dark_background;
  return config;
}

void on_tray_icon_event(shell::Application& app, const shell::TrayIconEvent& event) {
  using Kind = shell::TrayIconEvent::Kind;
  if (event.button == shell::MouseButton::left &&
      (event.kind == Kind::double_click || event.state == shell::ButtonState::up)) {
    hide_tray_panel(app);
    window::reveal_main_window(app);
    return;
  }
  if (event.button == shell::MouseButton::right && event.kind == Kind::click && event.state == shell::ButtonState::up)
    toggle_tray_panel_at(app, event.x, event.y,
                         IconRect{event.rect.x == 0 && event.rect.y == 0 && event.rect.width == 0
                                      ? shell::PhysicalPosition{truncate_to_i32(event.x), truncate_to_i32(event.y)}
                                      : shell::PhysicalPosition{event.rect.x, event.rect.y},
                                  shell::PhysicalSize{event.rect.width, event.rect.height}});
}

void toggle_tray_panel_at(shell::Application& app, double x, double y, const IconRect& icon_rect) {
  auto tray = app.state<TrayState>();
  if (!tray || tray->panel_unavailable) return;
  const auto now = tray->now();
  PanelRequest request;
  {
    std::lock_guard lock(tray->panel_data_lock);
    auto& panel = tray->panel;
    const bool recently_hidden =
        panel.last_hidden && (now < *panel.last_hidden || now - *panel.last_hidden < hide_grace);
    request.hide = recently_hidden || panel.shown;
    panel.icon_rect = icon_rect;
    panel.click_x = x, panel.click_y = y;
    request.generation = ++panel.generation;
  }
  if (!tray->start_request) return;
  tray->start_request([app = app.shared_from_this(), tray, request] { tray_panel_show_request(*app, *tray, request); });
}

void tray_panel_show_request(shell::Application& app, TrayState& tray, PanelRequest request) {
  std::lock_guard operation(tray.panel_operation_lock);
  const auto current = [&] {
    std::lock_guard lock(tray.panel_data_lock);
    return tray.panel.generation == request.generation;
  };
  // A newer click or a hide came first.
  if (!current()) return;
  if (request.hide) return hide_tray_panel(app);
  {
    std::lock_guard lock(tray.panel_data_lock);
    if (tray.panel.generation != request.generation) return;
    tray.panel.shown = true;
  }
  // From here on the request runs to its end; newer clicks wait for the operation lock.
  auto window = panel_window(app, tray);
  if (!window) return fall_back_to_native_menu(app, tray, window.error().text);
  if (auto placed = tray_panel_position(app, **window, tray); !placed)
    return fall_back_to_native_menu(app, tray, placed.error());
  bool sized = false, shown = false;
  {
    std::lock_guard lock(tray.panel_data_lock);
    sized = tray.panel.sized, shown = tray.panel.shown;
  }
  (void)(*window)->show_web_view();
  // A new panel shows once the page has measured itself (tray_panel_resize), never at a guessed height.
  if (!sized || !shown) return;
  if (auto visible = (*window)->show(); !visible) return fall_back_to_native_menu(app, tray, visible.error().text);
  if (auto focused = (*window)->set_focus(); !focused) return fall_back_to_native_menu(app, tray, focused.error().text);
}

void hide_tray_panel(shell::Application& app) {
  if (auto tray = app.state<TrayState>()) {
    std::lock_guard lock(tray->panel_data_lock);
    tray->panel.shown = false;
    ++tray->panel.generation;
  }
  if (auto window = app.window(tray_panel_label)) {
    (void)window->hide();
    (void)window->hide_web_view();
  }
}

void on_tray_panel_window_event(shell::Application& app, const shell::WindowEvent& event) {
  switch (event.kind) {
    case shell::WindowEventKind::close_requested:
      // The same window serves the next show.
      event.prevent_close();
      hide_tray_panel(app);
      break;
    case shell::WindowEventKind::focused: {
      if (event.focused) break;
      auto window = app.window(tray_panel_label);
      auto visible = window ? window->is_visible() : shell::Result<bool>(false);
      if (!visible || !*visible) break;
      if (auto tray = app.state<TrayState>()) {
        const auto now = tray->now();
        std::lock_guard lock(tray->panel_data_lock);
        tray->panel.last_hidden = now;
      }
      hide_tray_panel(app);
      break;
    }
    case shell::WindowEventKind::scale_factor_changed: {
      auto window = app.window(tray_panel_label);
      auto tray = app.state<TrayState>();
      if (window && tray) (void)tray_panel_position(app, *window, *tray);
      break;
    }
    case shell::WindowEventKind::resized:
    case shell::WindowEventKind::moved:
    case shell::WindowEventKind::destroyed: break;
  }
}

void tray_panel_hide(shell::Invocation& invocation) {
  auto window = invocation.window();
  if (!window) return invocation.reject_text(std::move(window.error()));
  if (auto refused = caller_refused((*window)->label())) return invocation.reject_text(std::move(*refused));
  hide_tray_panel(invocation.app());
  invocation.resolve(nullptr);
}

std::expected<void, std::string> tray_panel_resize_to(shell::Application& app, TrayState& tray, shell::Window& caller,
                                                      double height) {
  if (auto refused = caller_refused(caller.label())) return std::unexpected(std::move(*refused));
  if (!std::isfinite(height)) return std::unexpected(std::string(height_not_finite_text));
  {
    std::lock_guard lock(tray.panel_data_lock);
    tray.panel.panel_height = std::min(std::max(height, min_panel_height), max_panel_height);
    tray.panel.sized = true;
  }
  if (auto placed = tray_panel_position(app, caller, tray); !placed) return placed;
  {
    std::lock_guard lock(tray.panel_data_lock);
    if (!tray.panel.shown) return {};
  }
  auto visible = caller.is_visible();
  if (visible && *visible) return {};
  if (auto shown = caller.show(); !shown) return std::unexpected(shown.error().text);
  if (auto focused = caller.set_focus(); !focused) return std::unexpected(focused.error().text);
  return {};
}

void tray_panel_resize(shell::Invocation& invocation) {
  auto window = invocation.window();
  if (!window) return invocation.reject_text(std::move(window.error()));
  auto tray = invocation.state<TrayState>("tray");
  if (!tray) return invocation.reject_text(std::move(tray.error()));
  auto height = invocation.arg<double>("height");
  if (!height) return invocation.reject_text(std::move(height.error()));
  auto done = tray_panel_resize_to(invocation.app(), **tray, **window, *height);
  if (!done) return invocation.reject_text(std::move(done.error()));
  invocation.resolve(nullptr);
}

}  // namespace ortavo_app::tray::panel
