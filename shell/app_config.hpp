// The application context as the shell takes it: windows, security policy, capability sets, embedded assets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ortavo::shell {

// Pages are served from this origin; a window's url is resolved against it ("index.html" loads
// "ortavo-app://localhost/index.html"). Navigation to any other origin is refused.
inline constexpr std::string_view app_scheme = "ortavo-app";
inline constexpr std::string_view app_origin = "ortavo-app://localhost";
// The page bridge's origin on the same scheme. Being another origin than the pages', every request a page sends
// it names the page's origin, which the shell checks; a policy lets the pages reach it through connect-src.
inline constexpr std::string_view bridge_origin = "ortavo-app://bridge";

struct Rgba {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct WindowConfig {
  std::string label{};  // "main"
  std::string url{};    // "index.html"
  std::string title{};
  double width = 0, height = 0;  // logical pixels
  std::optional<double> min_width{}, min_height{};
  bool visible = true;  // created hidden when false
  bool decorations = true;
  bool resizable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focus = true;  // take the focus when first shown
  bool center = false;
  std::optional<double> x{}, y{};  // logical position; absent lets the window manager place it
  bool minimizable = true, maximizable = true, closable = true;
  bool shadow = true;                // the drop shadow of an undecorated window (the window manager's; recorded here)
  bool drag_drop = true;             // files dropped onto the web view reach the page
  std::optional<Rgba> background{};  // window and web view, shown before the page paints
};

struct CapabilitySet {
  std::string identifier;                // "default", "tray-panel"
  std::vector<std::string> windows;      // labels; a trailing "*" is a prefix match ("support-*" admits
                                         // "support-<uuid>", never "supportx")
  std::vector<std::string> permissions;  // the built-in commands it admits, by their exact names:
                                         // "window.minimize", "window.toggle_maximize", "window.is_maximized",
                                         // "window.start_dragging", "window.internal_toggle_maximize",
                                         // "listen", "unlisten", "emit", "emitTo"
};

struct EmbeddedAsset {
  std::string_view path;  // exact request path, "/index.html"
  std::string_view mime_type;
  std::span<const std::uint8_t> brotli;  // the file, brotli-compressed at build time
};

struct AppConfig {
  std::string product_name, app_name, version, identifier;
  std::vector<WindowConfig> windows;
  std::string content_security_policy;  // sent with every page
  std::vector<CapabilitySet> capabilities;
  std::span<const EmbeddedAsset> assets;
};

}  // namespace ortavo::shell
