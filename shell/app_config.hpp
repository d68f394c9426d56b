// The application context as the shell takes it: windows, security policy, capability sets, embedded assets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ortavo::shell {

struct WindowConfig {
  std::string label;  // "main"
  std::string url;    // "index.html"
  std::string title;
  double width = 0, height = 0;  // logical pixels
  std::optional<double> min_width, min_height;
  bool visible = true;  // created hidden when false
  bool decorations = true;
  bool resizable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focus = true;  // take the focus when first shown
  bool center = false;
  std::optional<double> x, y;  // logical position; absent lets the window manager place it
  bool transparent = false;
};

struct CapabilitySet {
  std::string identifier;                // "default", "tray-panel"
  std::vector<std::string> windows;      // labels; a trailing "*" is a prefix match ("support-*" admits
                                         // "support-<uuid>", never "supportx")
  std::vector<std::string> permissions;  // the built-in commands and events it admits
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
