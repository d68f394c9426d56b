// The application context: the fixed configuration the shell starts with (names and version, the window
// "main", the page security policy, the capability sets) and the embedded front-end files it serves.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_config.hpp"
#include "shell/egress.hpp"

namespace ortavo_app::context {

inline constexpr std::string_view product_name = "Ortavo";
inline constexpr std::string_view app_name = "Ortavo.App";
inline constexpr std::string_view version = "1.0.106";

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};
inline constexpr SemanticVersion semantic_version{1, 0, 106};

// The Chromium switches the windows were built with elsewhere; WebKit takes none, but the tray panel and the
// support windows are created with the same text, so it stays in one place.
inline constexpr std::string_view browser_arguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,Translate "
    "--disable-background-timer-throttling";

// Shown by the window "main" and its web view before the page paints.
inline constexpr ortavo::shell::Rgba main_background{11, 14, 19, 255};

struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, straight alpha
};

// Build settings (CMake cache variables ORTAVO_APP_IDENTIFIER and ORTAVO_SUPPORT_HOST).
std::string_view application_identifier();
std::string_view support_host();
// The support host as the security policy names it: any port of it in a stand-in build.
std::string support_policy_source();
// The stand-in's certificate (PEM) that a test build trusts for the support host; nothing in a release build.
std::optional<std::string_view> support_stand_in_certificate();
// The one origin the web views may open connections to: the support host at its port (443 unless the build
// setting names one). A stand-in build's stand-in listens on a port of its own choosing, which whoever
// started it names in `stand_in_port` (ORTAVO_SUPPORT_STAND_IN_PORT); without a valid one nothing is admitted.
// A release build ignores `stand_in_port`.
std::vector<ortavo::shell::NetworkOrigin> support_network_origins(const std::optional<std::string>& stand_in_port);

struct AppContext {
  ortavo::shell::AppConfig config;  // what the shell is built from
  SemanticVersion semantic_version;
  Image default_window_icon;  // 16 x 16, for windows that set no icon of their own
};

AppContext generate_context(std::span<const ortavo::shell::EmbeddedAsset> assets);
// What the start-up runs alone on the context thread (its deep stack and its failure line are the start-up's).
AppContext build_context_entry(std::span<const ortavo::shell::EmbeddedAsset> assets);

// Defined by the generated source of the library ortavo_assets (tools/embed-assets), which the executable
// links: the front-end's files, and the application icons by name ("tray-32": the 32 x 32 RGBA tray PNG;
// empty for an unknown name).
std::span<const ortavo::shell::EmbeddedAsset> embedded_assets();
std::span<const std::uint8_t> embedded_icon(std::string_view name);

}  // namespace ortavo_app::context
