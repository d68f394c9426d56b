#pragma once
// The tray picture (RGBA rows) and the forms the two tray icons and the
// built-in PNG hold it in.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/tray.hpp"

namespace ortavo::shell::gtk {

// The PNG as RGBA rows; none when it is no 32 by 32 PNG with an alpha channel.
std::optional<TrayImage> decode_tray_png(std::span<const std::uint8_t> png);

// A new pixbuf of the picture for GtkStatusIcon (the caller unrefs it); null when none could be made.
GdkPixbuf* pixbuf_from_tray_image(const TrayImage& image);

// ARGB32 in network byte order, as a StatusNotifierItem's pixmap carries it.
std::vector<std::uint8_t> argb_from_tray_image(const TrayImage& image);

}  // namespace ortavo::shell::gtk
