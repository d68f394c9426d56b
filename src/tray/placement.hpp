#pragma once
// Where the tray panel goes: beside the icon, on the side away from the
// screen edge nearest to it (where the taskbar or panel is), inside the work
// area of the monitor that was clicked, in physical pixels.

#include <cstdint>
#include <expected>
#include <string>

#include "shell/shell.hpp"
#include "tray/tray.hpp"

namespace ortavo_app::tray::panel {

inline constexpr double panel_width = 340.0;  // logical
inline constexpr double panel_margin = 8.0;   // logical

inline constexpr std::string_view position_unavailable_text = "tray position is unavailable";
inline constexpr std::string_view monitor_unavailable_text = "tray monitor is unavailable";
inline constexpr std::string_view monitor_scale_invalid_text = "tray monitor scale is invalid";
inline constexpr std::string_view work_area_empty_text = "tray work area is empty";

// Float to integer with explicit saturation; NaN gives 0. Rounded half away from zero, or truncated.
std::int32_t round_to_i32(double value);
std::uint32_t round_to_u32(double value);
std::int32_t truncate_to_i32(double value);

// Pure geometry: the panel rectangle beside the anchor and inside the work area.
ortavo::shell::PhysicalRect tray_panel_rect_clamp(ortavo::shell::PhysicalRect anchor,
                                                  ortavo::shell::PhysicalRect work_area, std::uint32_t width,
                                                  std::uint32_t height, std::uint32_t margin);

// The icon rectangle in physical pixels at the scale.
ortavo::shell::PhysicalRect physical_icon_rect(const IconRect& rect, double scale);

// Places and sizes the window from the tray's panel data; the failure's text otherwise.
std::expected<void, std::string> tray_panel_position(ortavo::shell::Application& app, ortavo::shell::Window& window,
                                                     TrayState& tray);

}  // namespace ortavo_app::tray::panel
