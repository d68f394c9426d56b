#pragma once
// The tray panel window: a small undecorated, always-on-top web view beside
// the tray icon, opened by a right click and closed by focus loss, Escape,
// its close button or a second right click. Clicks arrive on the main
// thread; each right click becomes one short request on a thread of its own,
// and the requests run one at a time. A request generation makes a newer
// click or a hide cancel every request that has not yet begun to show.

#include <cstdint>
#include <memory>

#include "shell/shell.hpp"
#include "shell/tray.hpp"
#include "tray/tray.hpp"

namespace ortavo_app::tray::panel {

// A click this soon after a focus-loss hide is the same click that took the focus away: it hides.
inline constexpr std::chrono::milliseconds hide_grace{150};
inline constexpr double min_panel_height = 180.0, max_panel_height = 600.0;
inline constexpr std::string_view height_not_finite_text = "tray height must be finite";

struct PanelRequest {
  std::uint64_t generation = 0;
  bool hide = false;
};

// The window the first showing request builds; light only for a panel theme of exactly "light".
ortavo::shell::WindowConfig tray_panel_window_config(bool light);

// The icon's click handler (main thread): a left click or double click hides the panel and reveals the main
// window; a right-button release toggles the panel at the icon.
void on_tray_icon_event(ortavo::shell::Application& app, const ortavo::shell::TrayIconEvent& event);

// Records the click and starts one request; nothing when there is no tray or the panel is unavailable.
void toggle_tray_panel_at(ortavo::shell::Application& app, double x, double y, const IconRect& icon_rect);
// The request's body, on its own thread.
void tray_panel_show_request(ortavo::shell::Application& app, TrayState& tray, PanelRequest request);

// Marks the panel hidden, cancels pending requests and hides the window when it exists; works without a tray.
void hide_tray_panel(ortavo::shell::Application& app);

// The panel window's own events (main thread).
void on_tray_panel_window_event(ortavo::shell::Application& app, const ortavo::shell::WindowEvent& event);

// Commands.
void tray_panel_hide(ortavo::shell::Invocation& invocation);
void tray_panel_resize(ortavo::shell::Invocation& invocation);
// tray_panel_resize once decoded: null or a plain-text failure.
std::expected<void, std::string> tray_panel_resize_to(ortavo::shell::Application& app, TrayState& tray,
                                                      ortavo::shell::Window& caller, double height);

}  // namespace ortavo_app::tray::panel
