#include "tray/placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ortavo_app::tray::panel {

namespace shell = ortavo::shell;

namespace {

constexpr double i32_min = std::numeric_limits<std::int32_t>::min();
constexpr double i32_max = std::numeric_limits<std::int32_t>::max();
constexpr double u32_max = std::numeric_limits<std::uint32_t>::max();

// Comparisons with NaN are false, so it is caught first; an infinity saturates like any large value.
template <class T>
T saturate(double value, double low, double high) {
  if (std::isnan(value)) return 0;
  return static_cast<T>(std::clamp(value, low, high));
}

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t sum = std::uint64_t{a} + b;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

struct Frame {
  std::uint32_t width = 0, height = 0;
};

Frame frame_of(shell::Window& window) {
  auto outer = window.outer_size();
  auto inner = window.inner_size();
  if (!outer || !inner) return {};
  return {outer->width > inner->width ? outer->width - inner->width : 0,
          outer->height > inner->height ? outer->height - inner->height : 0};
}

std::optional<shell::Monitor> monitor_for(shell::Application& app, double x, double y) {
  auto at_point = app.monitor_from_point(truncate_to_i32(x), truncate_to_i32(y));
  if (at_point && *at_point) return **at_point;
  auto primary = app.primary_monitor();
  if (primary && *primary) return **primary;
  return std::nullopt;
}

}  // namespace

std::int32_t round_to_i32(double value) { return saturate<std::int32_t>(std::round(value), i32_min, i32_max); }
std::uint32_t round_to_u32(double value) { return saturate<std::uint32_t>(std::round(value), 0.0, u32_max); }
std::int32_t truncate_to_i32(double value) { return saturate<std::int32_t>(std::trunc(value), i32_min, i32_max); }

shell::PhysicalRect tray_panel_rect_clamp(shell::PhysicalRect anchor, shell::PhysicalRect area, std::uint32_t width,
                                          std::uint32_t height, std::uint32_t margin) {
  const std::int64_t ax = anchor.x, ay = anchor.y, aw = anchor.width, ah = anchor.height;
  const std::int64_t wx = area.x, wy = area.y, ww = area.width, wh = area.height;
  const std::int64_t m = margin;
  const std::int64_t cx = ax + aw / 2, cy = ay + ah / 2;
  const std::int64_t top = std::abs(cy - wy), bottom = std::abs(wy + wh - cy);
  const std::int64_t left = std::abs(cx - wx), right = std::abs(wx + ww - cx);
  const std::int64_t w = std::min<std::int64_t>(width, ww), h = std::min<std::int64_t>(height, wh);

  std::int64_t x = 0, y = 0;
  if (right < top && right < bottom && right < left) {
    x = ax - w - m;
    y = cy - h / 2;
  } else if (left < top && left < bottom) {
    x = ax + aw + m;
    y = cy - h / 2;
  } else if (bottom < top) {
    x = cx - w / 2;
    y = ay - h - m;
  } else {
    x = cx - w / 2;
    y = ay + ah + m;
  }
  x = std::clamp(x, wx, wx + ww - w);
  y = std::clamp(y, wy, wy + wh - h);
  if (x > std::numeric_limits<std::int32_t>::max()) x = wx;
  if (y > std::numeric_limits<std::int32_t>::max()) y = wy;
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::uint32_t>(w),
          static_cast<std::uint32_t>(h)};
}

shell::PhysicalRect physical_icon_rect(const IconRect& rect, double scale) {
  shell::PhysicalRect out;
  if (const auto* physical = std::get_if<shell::PhysicalPosition>(&rect.position)) {
    out.x = physical->x, out.y = physical->y;
  } else {
    const auto& logical = std::get<shell::LogicalPosition>(rect.position);
    out.x = round_to_i32(logical.x * scale), out.y = round_to_i32(logical.y * scale);
  }
  if (const auto* physical = std::get_if<shell::PhysicalSize>(&rect.size)) {
    out.width = physical->width, out.height = physical->height;
  } else {
    const auto& logical = std::get<shell::LogicalSize>(rect.size);
    out.width = round_to_u32(logical.width * scale), out.height = round_to_u32(logical.height * scale);
  }
  return out;
}

std::expected<void, std::string> tray_panel_position(shell::Application& app, shell::Window& window, TrayState& tray) {
  std::optional<IconRect> icon_rect;
  double click_x = 0, click_y = 0, panel_height = 0;
  {
    std::lock_guard lock(tray.panel_data_lock);
    icon_rect = tray.panel.icon_rect;
    click_x = tray.panel.click_x, click_y = tray.panel.click_y;
    panel_height = tray.panel.panel_height;
  }
  if (!icon_rect) return std::unexpected(std::string(position_unavailable_text));

  auto monitor = monitor_for(app, click_x, click_y);
  if (!monitor) return std::unexpected(std::string(monitor_unavailable_text));
  const double s = monitor->scale_factor;
  if (!(s > 0) || !std::isfinite(s)) return std::unexpected(std::string(monitor_scale_invalid_text));

  const shell::PhysicalRect anchor = physical_icon_rect(*icon_rect, s);
  const shell::PhysicalRect area = monitor->work_area;
  if (area.width == 0 || area.height == 0) return std::unexpected(std::string(work_area_empty_text));

  const std::uint32_t width = round_to_u32(panel_width * s), height = round_to_u32(panel_height * s);
  const std::uint32_t margin = round_to_u32(panel_margin * s);

  // The window manager's frame, when there is one, goes around the content: the outer rectangle is placed.
  Frame frame = frame_of(window);
  const auto first = tray_panel_rect_clamp(anchor, area, saturating_add(width, frame.width),
                                           saturating_add(height, frame.height), margin);
  if (auto moved = window.set_position({first.x, first.y}); !moved) return std::unexpected(moved.error().text);

  // Moved onto another monitor, the frame may have changed.
  frame = frame_of(window);
  const auto second = tray_panel_rect_clamp(anchor, area, saturating_add(width, frame.width),
                                            saturating_add(height, frame.height), margin);
  const std::uint32_t inner_width =
      std::max<std::uint32_t>(second.width > frame.width ? second.width - frame.width : 0, 1);
  const std::uint32_t inner_height =
      std::max<std::uint32_t>(second.height > frame.height ? second.height - frame.height : 0, 1);
  if (auto sized = window.set_size({inner_width, inner_height}); !sized) return std::unexpected(sized.error().text);
  if (auto moved = window.set_position({second.x, second.y}); !moved) return std::unexpected(moved.error().text);
  return {};
}

}  // namespace ortavo_app::tray::panel
