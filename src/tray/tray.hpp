#pragma once
// The tray's one shared object and how it follows its two sources: the model
// that the main window sends (tray_update) and the engine's link and tunnel
// (tray_apply_link_state). After each change the icon, tooltip and menu are
// brought up to date, only in what changed, and the model goes to the panel.
//
// Every change and its refresh run whole on the main thread, one after
// another in the order they arrived: a refresh never waits for the main
// thread while it holds a tray lock, and a newer model is never overtaken by
// an older one's refresh.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "ortavo-ipc/client_error.hpp"
#include "shell/menu.hpp"
#include "shell/shell.hpp"
#include "shell/tray.hpp"
#include "tray/glyphs.hpp"
#include "tray/menu.hpp"
#include "tray/model.hpp"

namespace ortavo_app::tray {

inline constexpr std::string_view tray_icon_id = "main";
inline constexpr std::string_view tray_panel_label = "tray-panel";
inline constexpr std::string_view tray_panel_model_event = "tray-panel-model";
inline constexpr double initial_panel_height = 420.0;

// The icon's place on screen as the shell reported it: physical, or logical.
struct IconRect {
  std::variant<ortavo::shell::PhysicalPosition, ortavo::shell::LogicalPosition> position;
  std::variant<ortavo::shell::PhysicalSize, ortavo::shell::LogicalSize> size;
};

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
// Starts one panel request off the main thread; the default is a thread of its own, "ortavo-tray-panel".
using RequestStarter = std::function<void(std::function<void()>)>;

// The panel's placement and request data, guarded together by the panel data lock.
struct PanelData {
  std::optional<IconRect> icon_rect;
  double click_x = 0, click_y = 0;  // physical screen pixels
  std::optional<std::chrono::steady_clock::time_point> last_hidden;
  double panel_height = initial_panel_height;  // logical; within 180..600 once reported
  std::uint64_t generation = 0;
  bool sized = false;
  bool shown = false;
};

class TrayState {
 public:
  TrayState();  // the default model, no icon (tests of the model alone)
  TrayState(std::shared_ptr<ortavo::shell::TrayIcon> icon, std::optional<ortavo::shell::MenuItemRef> traffic_item,
            bool panel_unavailable);

  // Main thread: the current model's icon state, and whether the main window has sent a model yet.
  TrayIconState icon() const { return current_model.icon; }
  bool model_received() const { return model_from_main; }

  // The shell's tray icon "main"; null without one. Set once, before the state is shared.
  std::shared_ptr<ortavo::shell::TrayIcon> tray_icon;
  // The built-in picture and its decoder, for every icon change.
  std::span<const std::uint8_t> tray_png;
  TrayImageDecoder decode_tray_image;

  // Main thread only, as every change and refresh runs there: what the icon, tooltip and menu show now.
  TrayModel current_model;
  std::optional<std::string> last_tooltip;
  std::optional<std::string> last_menu_signature;
  std::optional<ortavo::shell::MenuItemRef> traffic_item;
  std::optional<std::string> last_traffic_text;
  std::pair<TrayIconState, bool> last_icon;
  bool model_from_main = false;
  // What the panel was last sent, less what it does not show; none while there is no panel window.
  std::optional<std::string> last_panel_face;

  // The panel: the operation lock is taken before any other and held for a whole request.
  std::mutex panel_operation_lock;
  std::mutex panel_data_lock;
  PanelData panel;
  // Read on the main thread, set for good by a failed request on its own thread.
  std::atomic<bool> panel_unavailable{false};

  SteadyClock now = std::chrono::steady_clock::now;
  RequestStarter start_request;
};

// Main thread: a copy of the current model.
TrayModel tray_panel_model_snapshot(const TrayState& tray);

// The icon's handlers: menu choices and clicks reach the tray on the main thread.
void attach_tray_handlers(ortavo::shell::TrayIconOptions& options, ortavo::shell::Application& app,
                          TrayMenuActions actions);

struct TrayPicture {
  std::span<const std::uint8_t> png;
  TrayImageDecoder decode;
};
// Registers the tray's state once its icon exists; the panel is unavailable when the native right-click menu
// could not be switched off.
void register_tray_state(ortavo::shell::Application& app, std::shared_ptr<ortavo::shell::TrayIcon> icon,
                         ortavo::shell::MenuItemRef traffic_item, bool panel_unavailable, TrayPicture picture);

// The link-down override, applied in place: while the link is not ready the
// model shows the engine as unreachable and offers no connect or disconnect.
void tray_model_reset_status(TrayModel& model, ortavo::ipc::LinkState link);

// From the service-link task, any thread: posts the change, its refresh and
// its push to the main thread, behind every change posted before it.
void tray_apply_link_state(const std::shared_ptr<TrayState>& tray, ortavo::shell::Application& app,
                           ortavo::ipc::LinkState link, const std::optional<std::string>& tunnel);

// Main thread: the icon, tooltip and menu in line with the current model.
void tray_refresh(TrayState& tray, ortavo::shell::Application& app);
// Hands the current model to the panel window, when there is one and the model changes what the panel shows.
void tray_panel_push_model(ortavo::shell::Application& app, TrayState& tray);

// The commands (main thread); their failures are plain texts.
void tray_update(ortavo::shell::Invocation& invocation);
void tray_panel_get_model(ortavo::shell::Invocation& invocation);
void tray_panel_command(ortavo::shell::Invocation& invocation);

inline constexpr std::string_view panel_only_text = "this command belongs to the tray panel";
inline constexpr std::string_view panel_model_refused_text = "the tray panel cannot replace its own model";
inline constexpr std::string_view unexpected_location_text = "unexpected location for tray command";
inline constexpr std::string_view action_unavailable_text = "tray action is unavailable";

// The panel-only guard: the model's copy for "tray-panel", the refusal for any other window.
std::expected<TrayModel, std::string> require_tray_panel(const TrayState& tray, std::string_view label);

// The panel's command once decoded: null, or a plain-text refusal.
std::expected<void, std::string> tray_panel_action(ortavo::shell::Application& app, TrayState& tray,
                                                   std::string_view label, std::string_view command,
                                                   const std::optional<std::string>& location_id);

}  // namespace ortavo_app::tray
