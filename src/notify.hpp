#pragma once
// Small desktop services behind one command each: toasts, the power state,
// the ephemeral clipboard copy and the engine's elevated control helper.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard_clearer.hpp"
#include "common/json.hpp"
#include "desktop_services.hpp"
#include "platform/clipboard.hpp"
#include "platform/elevation.hpp"
#include "platform/power.hpp"
#include "shell/shell.hpp"

namespace ortavo_app::notify {

enum class ToastOutcome { shown, suppressed, unavailable };
std::string_view toast_outcome_name(ToastOutcome outcome);

// Shown unless the category is unknown, the notice agent already shows
// notices of this kind, or the user is looking at "main".
ToastOutcome toast(ortavo::shell::Application& app, std::string_view category, std::string_view title,
                   std::string_view body, const std::function<bool()>& notice_agent_running);

// The power record: "pluggedIn", "batteryPercent" (null when unknown), "saverOn".
ortavo::json::Value power_record(const std::optional<ortavo::platform::power::SystemPowerStatus>& status);

inline constexpr std::string_view clipboard_busy = "clipboard.busy";
inline constexpr std::string_view clipboard_failed = "clipboard.failed";
// Puts the text on the clipboard and has the clearer clear it after
// `clear_after`; the failure is the command's plain text. `on_main` carries
// the clear to the main thread.
std::expected<void, std::string> clipboard_ephemeral(
    std::shared_ptr<ortavo::platform::clipboard::Clipboard> clipboard, std::string text,
    std::chrono::milliseconds clear_after, std::function<void(std::function<void()>)> on_main,
    clipboard_clearer::ClipboardClearer& clearer = clipboard_clearer::process_clipboard_clearer());
// Empties the clipboard only while it still holds the copy.
void clipboard_clear_copy(ortavo::platform::clipboard::Clipboard& clipboard, const std::string& copy,
                          const std::function<void(std::function<void()>)>& on_main);
// Whether the clipboard's text is the copy (which ends at its first NUL, as the system's text does).
bool clipboard_holds_copy(const std::optional<std::string>& current, std::string_view copy);

inline constexpr std::string_view helper_name = "ipcctl-elevated";
// Beside the executable, else in "service" beside the executable's folder.
std::optional<std::filesystem::path> find_helper(const std::optional<std::filesystem::path>& executable);
// "killswitch", "set", the mode, and "--lan" with "on" or "off" when chosen; none for an unknown mode.
std::optional<std::vector<std::string>> helper_arguments(std::string_view mode,
                                                         std::optional<bool> allow_local_network);
// "applied", "declined", "failed" or "unavailable". Blocks: never call it on the main thread.
std::string_view killswitch_elevated(ortavo::platform::elevation::Elevation& elevation,
                                     const std::optional<std::filesystem::path>& executable, std::string_view mode,
                                     std::optional<bool> allow_local_network, std::chrono::milliseconds limit);

}  // namespace ortavo_app::notify
