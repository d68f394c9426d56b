#pragma once
// Web addresses the host opens itself: the allow rule every address passes
// (https anywhere, plain http only to this machine), the opening through the
// desktop's URL opener, and the website and checkout addresses of the
// process, read once.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/command_error.hpp"
#include "platform/process.hpp"
#include "shell/notifications.hpp"

namespace ortavo_app::api_config {

inline constexpr std::string_view file_name = "api-config.json";
inline constexpr std::string_view default_website_url = "https://ortavo.app";
inline constexpr std::string_view subscription_path = "/profile/subscription";
inline constexpr std::string_view open_error_code = "E_OPEN";
inline constexpr std::string_view refused_message = "open.scheme";
inline constexpr std::string_view failed_message = "open.failed";

struct ApiConfig {
  std::string website_url;                  // always passes the allow rule
  std::optional<std::string> checkout_url;  // kept as given; its trimmed form is not empty
  friend bool operator==(const ApiConfig&, const ApiConfig&) = default;
};

// Addresses may come from remote content and end up on a program's command
// line: a blank, a control character, DEL or a double quote refuses one, as
// does any host of plain http but this machine, compared byte for byte.
bool is_allowed_url(std::string_view url);

// Opens one allowed address on a thread of its own and waits for it.
std::expected<void, ipc::ErrorPair> open_in_browser(ortavo::shell::UrlOpener* opener, std::string_view url);

// The file's values, or nothing when the file is unusable as a whole.
struct FileValues {
  std::optional<std::string> website_url, checkout_url;
};
std::optional<FileValues> parse_api_config_file(std::string_view text);

struct ConfigSources {
  std::optional<std::string> file_text;  // none: no folder, or the file cannot be read
  ortavo::platform::process::Environment environment;
};
ApiConfig build_api_config(const ConfigSources& sources);
// The process's configuration, built at the first call.
const ApiConfig& load_api_config();

std::string subscription_url(std::string_view website_url);
// The address open_checkout opens for the plan.
std::string checkout_address(const ApiConfig& config, std::string_view plan);

}  // namespace ortavo_app::api_config
