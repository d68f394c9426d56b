#include "window.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <tuple>

#include "app_data.hpp"
#include "ipc/bridge.hpp"
#include "shell/tray.hpp"

namespace ortavo_app::window {

namespace shell = ortavo::shell;

namespace {

constexpr std::int64_t u32_max = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();

// Logical to physical, halves away from zero, within 0..u32 max.
std::int64_t physical_extent(double logical, double scale) {
  const double scaled = std::round(logical * scale);
  if (std::isnan(scaled) || scaled <= 0) return 0;
  if (scaled >= static_cast<double>(u32_max)) return u32_max;
  return static_cast<std::int64_t>(scaled);
}

// One axis of the clamp: the new start and extent.
std::pair<std::int64_t, std::int64_t> clamp_axis(std::int64_t start, std::int64_t extent, std::int64_t needed,
                                                 std::int64_t area_start, std::int64_t area_extent) {
  const std::int64_t size = std::min(area_extent, std::max(extent, needed));
  // Integer division truncates towards zero, so growth is shared about the centre.
  const std::int64_t centred = start + (extent - size) / 2;
  std::int64_t placed = centred < area_start ? area_start : std::min(centred, area_start + area_extent - size);
  if (placed > i32_max) placed = area_start;
  return {placed, size};
}

}  // namespace

// --- placement -------------------------------------------------------------

ClampedRect clamp_rect_to_monitor(shell::PhysicalRect outer, shell::PhysicalSize inner, shell::PhysicalRect work_area,
                                  double min_width, double min_height, double scale) {
  const std::int64_t frame_w = std::max<std::int64_t>(0, std::int64_t{outer.width} - inner.width);
  const std::int64_t frame_h = std::max<std::int64_t>(0, std::int64_t{outer.height} - inner.height);
  const std::int64_t needed_w = std::min(u32_max, physical_extent(min_width, scale) + frame_w);
  const std::int64_t needed_h = std::min(u32_max, physical_extent(min_height, scale) + frame_h);

  std::int64_t x = outer.x, y = outer.y, w = outer.width, h = outer.height;
  if (work_area.width != 0 && work_area.height != 0) {
    std::tie(x, w) = clamp_axis(outer.x, outer.width, needed_w, work_area.x, work_area.width);
    std::tie(y, h) = clamp_axis(outer.y, outer.height, needed_h, work_area.y, work_area.height);
  }
  const std::int64_t inner_w = std::max<std::int64_t>(0, w - frame_w);
  const std::int64_t inner_h = std::max<std::int64_t>(0, h - frame_h);

  ClampedRect result;
  result.x = static_cast<std::int32_t>(x);
  result.y = static_cast<std::int32_t>(y);
  result.width = static_cast<std::uint32_t>(w);
  result.height = static_cast<std::uint32_t>(h);
  result.inner_width = static_cast<std::uint32_t>(inner_w);
  result.inner_height = static_cast<std::uint32_t>(inner_h);
  result.min_width = w < needed_w ? static_cast<double>(inner_w) / scale : min_width;
  result.min_height = h < needed_h ? static_cast<double>(inner_h) / scale : min_height;
  result.lowered = w < needed_w || h < needed_h;
  return result;
}

bool WindowState::shrunk_min_size_update(std::string_view label, bool lowered) {
  std::lock_guard guard(shrunk_mutex_);
  if (lowered) {
    shrunk_.emplace(label);
    return true;
  }
  auto found = shrunk_.find(label);
  if (found == shrunk_.end()) return false;
  shrunk_.erase(found);
  return true;
}

std::vector<std::string> WindowState::shrunk_min_size_labels() const {
  std::lock_guard guard(shrunk_mutex_);
  return {shrunk_.begin(), shrunk_.end()};
}

void WindowState::follow_focus(bool gained) {
  std::lock_guard guard(foreground_mutex_);
  if (!gained) {
    foreground_.reset();
    return;
  }
  if (!foreground_) foreground_ = app_data::app_data_lock(foreground_lock_name);
}

bool WindowState::foreground_lock_held() const {
  std::lock_guard guard(foreground_mutex_);
  return foreground_.has_value();
}

std::shared_ptr<WindowState> window_state(shell::Application& app) {
  if (auto state = app.state<WindowState>()) return state;
  // Of two first callers at once, the state registered first serves both.
  (void)app.manage(std::make_shared<WindowState>());
  return app.state<WindowState>();
}

void window_set_min_size(shell::Window& window, std::optional<shell::LogicalSize> minimum) {
  (void)window.set_min_size(minimum);
}

void clamp_window_to_monitor(shell::Application& app, shell::Window& window, double min_width, double min_height) {
  for (auto question : {&shell::Window::is_maximized, &shell::Window::is_fullscreen, &shell::Window::is_minimized}) {
    auto answer = (window.*question)();
    if (!answer || *answer) return;
  }
  auto monitor = window.current_monitor();
  auto position = window.outer_position();
  auto outer = window.outer_size();
  auto inner = window.inner_size();
  auto scale = window.scale_factor();
  if (!monitor || !*monitor || !position || !outer || !inner || !scale) return;
  if (!std::isfinite(*scale) || *scale <= 0) return;

  const ClampedRect r = clamp_rect_to_monitor({position->x, position->y, outer->width, outer->height}, *inner,
                                              (*monitor)->work_area, min_width, min_height, *scale);
  // Lowered, the minimum is set at every fit; once the window fits again the configured one is set back once.
  if (window_state(app)->shrunk_min_size_update(window.label(), r.lowered))
    window_set_min_size(window, shell::LogicalSize{r.min_width, r.min_height});
  if (r.width != outer->width || r.height != outer->height) (void)window.set_size({r.inner_width, r.inner_height});
  if (r.x != position->x || r.y != position->y) (void)window.set_position({r.x, r.y});
}

void fit_window_to_monitor(shell::Application& app, shell::Window& window, double min_width, double min_height) {
  auto minimized = window.is_minimized();
  if (!minimized || !*minimized) {
    clamp_window_to_monitor(app, window, min_width, min_height);
    (void)window.show();
    return;
  }
  (void)window.show();
  (void)window.unminimize();
  clamp_window_to_monitor(app, window, min_width, min_height);
}

shell::LogicalSize configured_min_size(const shell::AppConfig& config, std::string_view label) {
  for (const auto& window : config.windows)
    if (window.label == label) return {window.min_width.value_or(0), window.min_height.value_or(0)};
  return {};
}

bool main_tray_exists(shell::Application& app) {
  auto tray = app.service<shell::TrayService>();
  auto icon = tray ? tray->tray_by_id(main_label) : nullptr;
  // An icon that no tray host shows (yet) is no way back to a hidden window.
  return icon && icon->presence() == shell::TrayPresence::shown;
}

void reveal_main_window(shell::Application& app) {
  auto main = app.window(main_label);
  if (!main) return;
  // The rounded corners and dark title bar of the desktop window manager have no counterpart here.
  (void)main->show_web_view();
  const auto minimum = configured_min_size(app.config(), main_label);
  fit_window_to_monitor(app, *main, minimum.width, minimum.height);
  (void)main->set_focus();
}

void hide_main_window(shell::Application& app) {
  auto main = app.window(main_label);
  if (!main) return;
  if (main_tray_exists(app))
    (void)main->hide();
  else
    (void)main->minimize();
  (void)main->hide_web_view();
}

void window_hide(shell::Invocation& invocation) {
  hide_main_window(invocation.app());
  invocation.resolve(nullptr);
}

void window_reveal(shell::Invocation& invocation) {
  reveal_main_window(invocation.app());
  invocation.resolve(nullptr);
}

void display_info(shell::Invocation& invocation) {
  auto window = invocation.window();
  if (!window) {
    invocation.reject(window.error());
    return;
  }
  std::optional<shell::Monitor> monitor;
  if (auto current = (*window)->current_monitor()) monitor = *current;
  const double scale = (*window)->scale_factor().value_or(1.0);
  invocation.resolve_text(
      ortavo::json::RecordWriter()
          .field("scaleFactor", scale)
          .field("monitorWidth", monitor ? ortavo::json::Value(monitor->area.width) : ortavo::json::Value(nullptr))
          .field("monitorHeight", monitor ? ortavo::json::Value(monitor->area.height) : ortavo::json::Value(nullptr))
          .finish());
}

}  // namespace ortavo_app::window
