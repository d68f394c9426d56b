#pragma once
// Launch at login through the current user's Run key: the value that starts
// the executable minimized, its repair at start-up, the two commands and the
// default turned on at set-up until it once succeeded. On this desktop the
// same command is also written as the session's XDG autostart entry, so that
// the setting takes effect at login; since the entry is what takes effect, it
// counts in what is registered and the start-up repair keeps it too.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "platform/registry.hpp"
#include "platform/xdg_autostart.hpp"
#include "settings.hpp"
#include "shell/invocation.hpp"

namespace ortavo_app::autostart {

inline constexpr std::string_view run_key = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
inline constexpr std::string_view value_name = "OrtaVo";
inline constexpr std::string_view error_code = "E_AUTOSTART";

struct Autostart {
  // The executable's path in double quotes and " --minimized"; none when the
  // path is unknown, empty or not valid Unicode.
  std::optional<std::string> command;
  // The registry holding the Run key; none: every key call fails as denied.
  ortavo::platform::registry::Registry* registry = nullptr;
  // The desktop's autostart entry kept beside the Run value; none where the
  // desktop has no autostart folder.
  std::optional<ortavo::platform::xdg_autostart::Entry> desktop_entry;
};

std::shared_ptr<Autostart> autostart_new(const std::optional<std::filesystem::path>& executable,
                                         ortavo::platform::registry::Registry* registry = nullptr,
                                         std::optional<ortavo::platform::xdg_autostart::Entry> desktop_entry = {});

enum class Stage { no_command, key_open, value_write, value_delete };
std::string_view stage_name(Stage stage);

struct AutostartError {
  Stage stage;
  std::uint32_t status = 0;  // the Windows error number; 0 where no call failed
  friend bool operator==(const AutostartError&, const AutostartError&) = default;
};

struct AutostartState {
  bool supported = true;
  bool registered = false;
};

// {"supported", "registered"}, in this order.
std::string state_to_json_text(const AutostartState& state);
// {"code": "E_AUTOSTART", "message": <stage>, "status"}, in this order.
ortavo::json::Value error_to_json(const AutostartError& error);

// Creates or opens the Run key and writes `command` as REG_SZ, then the desktop entry.
std::expected<void, AutostartError> autostart_write_run_value(const Autostart& autostart, std::string_view command);
// Turns launch at login on or off and journals the outcome (not "no_command").
std::expected<void, AutostartError> autostart_apply(const Autostart& autostart, bool enable);
// Whether the Run value exists, whatever its type and data, and, where the
// desktop has an autostart entry, that entry starts our command.
bool autostart_registered(const Autostart& autostart);

// A command split as Windows splits its program off: a quoted program runs to
// the closing quote, an unquoted one to the first white space (which is
// dropped). Nothing when an opening quote is never closed.
struct SplitCommand {
  std::string program;
  std::string rest;
};
std::optional<SplitCommand> split_command(std::string_view command);
// The stored command starts the same program, case-insensitively, with no
// argument or exactly "--minimized".
bool run_command_matches(std::string_view stored, std::string_view expected);

enum class Repair { repaired, nothing_to_repair };
// Rewrites a Run value that names another program or other arguments, and the
// desktop entry beside a standing value when it is missing or stale; never
// creates a value.
std::expected<Repair, AutostartError> autostart_repair_stale(const Autostart& autostart);

// The commands' logic once their arguments are decoded.
AutostartState autostart_get(const Autostart& autostart);
std::expected<AutostartState, AutostartError> autostart_set(const Autostart& autostart, settings::SettingsStore& store,
                                                            bool enabled);
// Launch at login turned on at every start until that once succeeded.
void autostart_default_at_start(const Autostart& autostart, settings::SettingsStore& store);

// The command rows' handlers.
void autostart_get_command(ortavo::shell::Invocation& invocation);
void autostart_set_command(ortavo::shell::Invocation& invocation);

}  // namespace ortavo_app::autostart
