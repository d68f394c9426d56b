#pragma once
// Decoding the built-in tray picture with GdkPixbuf.

#include <cstdint>
#include <optional>
#include <span>

#include "shell/tray.hpp"

namespace ortavo::shell::gtk {

// The PNG as RGBA rows; none when it is no 32 by 32 PNG with an alpha channel.
std::optional<TrayImage> decode_tray_png(std::span<const std::uint8_t> png);

}  // namespace ortavo::shell::gtk
