#include "context.hpp"

#include <algorithm>
#include <cmath>

#ifndef ORTAVO_SUPPORT_HOST
#define ORTAVO_SUPPORT_HOST "support.ortavo.example"
#endif
#ifdef ORTAVO_SUPPORT_STAND_IN
#include "support_stand_in_certificate.hpp"
#endif
#ifndef ORTAVO_APP_IDENTIFIER
#define ORTAVO_APP_IDENTIFIER "com.ortavo.desktop"
#endif

namespace ortavo_app::context {
namespace {

using ortavo::shell::CapabilitySet;
using ortavo::shell::EmbeddedAsset;
using ortavo::shell::WindowConfig;

WindowConfig main_window() {
  WindowConfig window;
  window.label = "main";
  window.url = "index.html";
  window.title = std::string(product_name);
  window.width = 430;
  window.height = 860;
  window.min_width = 360.0;
  window.min_height = 600.0;
  window.visible = false;      // the set-up hook reveals it
  window.decorations = false;  // the front-end draws its own title bar with drag regions
  window.resizable = true;
  window.focus = true;
  window.center = true;
  window.background = main_background;
  return window;
}

// One policy for every page. Scripts are named in their own directive although default-src already admits
// 'self': a shell that adds sources to script-src must never leave out the page's own module scripts.
std::string security_policy() {
  const std::string support = support_policy_source();
  return "default-src 'self'; "
         "script-src 'self'; "
         "connect-src 'self' " +
         std::string(ortavo::shell::bridge_origin) + " ipc: http://ipc.localhost https://ipc.localhost https://" +
         support + " wss://" + support +
         "; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob:; "
         "font-src 'self' data:; "
         "worker-src 'self' blob:";
}

// The grants, in the shell's built-in command names. The front-end needs of the window group minimize,
// toggle maximize, the maximized query, start dragging and the internal double-click maximize toggle, which
// are all the window built-ins our shell has (its queries and show/hide/focus are not page commands here);
// of the event group listen, unlisten, emit and emitTo. No grant closes, moves, resizes or creates a window,
// and none reaches the single-instance, URL-opening or notification services: the host uses those natively.
std::vector<CapabilitySet> capability_sets() {
  return {
      CapabilitySet{"default",
                    {"main", "support-*"},
                    {"window.minimize", "window.toggle_maximize", "window.is_maximized", "window.start_dragging",
                     "window.internal_toggle_maximize", "listen", "unlisten", "emit", "emitTo"}},
      // The tray panel only listens for "tray-panel-model"; its actions go through the host's own commands.
      CapabilitySet{"tray-panel", {"tray-panel"}, {"listen", "unlisten"}},
  };
}

// An opaque rounded square in the product's green.
Image default_window_icon() {
  constexpr int size = 16;
  constexpr double radius = 3.5;
  Image image{size, size, std::vector<std::uint8_t>(size * size * 4, 0)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double cx = std::clamp(px, radius, size - radius), cy = std::clamp(py, radius, size - radius);
      if (std::hypot(px - cx, py - cy) > radius) continue;
      auto* pixel = &image.rgba[(y * size + x) * 4];
      pixel[0] = 20, pixel[1] = 170, pixel[2] = 125, pixel[3] = 255;
    }
  }
  return image;
}

}  // namespace

std::string_view application_identifier() { return ORTAVO_APP_IDENTIFIER; }
std::string_view support_host() { return ORTAVO_SUPPORT_HOST; }

std::string support_policy_source() {
#ifdef ORTAVO_SUPPORT_STAND_IN
  return std::string(support_host()) + ":*";
#else
  return std::string(support_host());
#endif
}

std::optional<std::string_view> support_stand_in_certificate() {
#ifdef ORTAVO_SUPPORT_STAND_IN
  return std::string_view(support_stand_in_certificate_pem);
#else
  return std::nullopt;
#endif
}

std::vector<ortavo::shell::NetworkOrigin> support_network_origins(const std::optional<std::string>& stand_in_port) {
  std::string_view host = support_host();
  std::optional<std::uint16_t> port = 443;
  if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    port = ortavo::shell::parse_port(host.substr(colon + 1));
    host = host.substr(0, colon);
  }
#ifdef ORTAVO_SUPPORT_STAND_IN
  port = stand_in_port ? ortavo::shell::parse_port(*stand_in_port) : std::nullopt;
#else
  (void)stand_in_port;
#endif
  if (!port || host.empty()) return {};
  return {{std::string(host), *port}};
}

AppContext generate_context(std::span<const EmbeddedAsset> assets) {
  AppContext context;
  context.config.product_name = std::string(product_name);
  context.config.app_name = std::string(app_name);
  context.config.version = std::string(version);
  context.config.identifier = std::string(application_identifier());
  context.config.windows = {main_window()};
  context.config.content_security_policy = security_policy();
  context.config.capabilities = capability_sets();
  context.config.assets = assets;
  context.semantic_version = semantic_version;
  context.default_window_icon = default_window_icon();
  return context;
}

AppContext build_context_entry(std::span<const EmbeddedAsset> assets) { return generate_context(assets); }

}  // namespace ortavo_app::context
