#include "notify.hpp"

#include <system_error>

#include "journal.hpp"
#include "shell/notifications.hpp"

namespace ortavo_app::notify {

namespace shell = ortavo::shell;
namespace json = ortavo::json;

std::string_view toast_outcome_name(ToastOutcome outcome) {
  switch (outcome) {
    case ToastOutcome::shown: return "shown";
    case ToastOutcome::suppressed: return "suppressed";
    case ToastOutcome::unavailable: break;
  }
  return "unavailable";
}

ToastOutcome toast(shell::Application& app, std::string_view category, std::string_view title, std::string_view body,
                   const std::function<bool()>& notice_agent_running) {
  if (category == "notice") {
    if (notice_agent_running && notice_agent_running()) return ToastOutcome::suppressed;
  } else if (category != "update" && category != "support" && category != "connection") {
    return ToastOutcome::unavailable;
  }
  if (auto main = app.window("main")) {
    // A query that fails counts as the answer that lets the toast through.
    const bool watched = main->is_visible().value_or(false) && !main->is_minimized().value_or(false) &&
                         main->is_focused().value_or(false);
    if (watched) return ToastOutcome::suppressed;
  }
  auto service = app.service<shell::NotificationService>();
  const bool shown = service && service->show({std::string(title), std::string(body)}).has_value();
  journal::record(journal::JournalKind::notify, {{"source", category}, {"status", shown ? "shown" : "unavailable"}});
  return shown ? ToastOutcome::shown : ToastOutcome::unavailable;
}

json::Value power_record(const std::optional<ortavo::platform::power::SystemPowerStatus>& status) {
  json::Value record = json::Value::object();
  if (!status) {
    record["pluggedIn"] = true;
    record["batteryPercent"] = nullptr;
    record["saverOn"] = false;
    return record;
  }
  record["pluggedIn"] = status->ac_line_status != 0 || (status->battery_flag & 0x80) != 0;
  record["batteryPercent"] =
      status->battery_life_percent <= 100 ? json::Value(int(status->battery_life_percent)) : json::Value();
  record["saverOn"] = status->system_status_flag != 0;
  return record;
}

bool clipboard_holds_copy(const std::optional<std::string>& current, std::string_view copy) {
  return current && *current == copy.substr(0, copy.find('\0'));
}

void clipboard_clear_copy(ortavo::platform::clipboard::Clipboard& clipboard, const std::string& copy,
                          const std::function<void(std::function<void()>)>& on_main) {
  on_main([&] {
    clipboard.clear_if([&](const std::optional<std::string>& current) { return clipboard_holds_copy(current, copy); });
  });
}

std::expected<void, std::string> clipboard_ephemeral(std::shared_ptr<ortavo::platform::clipboard::Clipboard> clipboard,
                                                     std::string text, std::chrono::milliseconds clear_after,
                                                     std::function<void(std::function<void()>)> on_main,
                                                     clipboard_clearer::ClipboardClearer& clearer) {
  using ortavo::platform::clipboard::ClipboardError;
  if (!clipboard) return std::unexpected(std::string(clipboard_busy));
  if (auto placed = clipboard->set_text(text); !placed)
    return std::unexpected(std::string(placed.error() == ClipboardError::busy ? clipboard_busy : clipboard_failed));
  // Without its clearer the copy stays; the text is on the clipboard as asked.
  (void)clearer.clear_at(clipboard_clearer::ClipboardClearer::Clock::now() + clear_after,
                         [clipboard, copy = std::move(text), on_main = std::move(on_main)] {
                           clipboard_clear_copy(*clipboard, copy, on_main);
                         });
  return {};
}

std::optional<std::filesystem::path> find_helper(const std::optional<std::filesystem::path>& executable) {
  if (!executable || !executable->has_parent_path()) return std::nullopt;
  const std::filesystem::path folder = executable->parent_path();
  for (const auto& candidate : {folder / helper_name, folder.parent_path() / "service" / helper_name}) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> helper_arguments(std::string_view mode,
                                                         std::optional<bool> allow_local_network) {
  if (mode != "always_on" && mode != "auto" && mode != "off") return std::nullopt;
  std::vector<std::string> args{"killswitch", "set", std::string(mode)};
  if (allow_local_network) {
    args.emplace_back("--lan");
    args.emplace_back(*allow_local_network ? "on" : "off");
  }
  return args;
}

std::string_view killswitch_elevated(ortavo::platform::elevation::Elevation& elevation,
                                     const std::optional<std::filesystem::path>& executable, std::string_view mode,
                                     std::optional<bool> allow_local_network, std::chrono::milliseconds limit) {
  using Kind = ortavo::platform::elevation::ElevatedEnd::Kind;
  auto args = helper_arguments(mode, allow_local_network);
  if (!args) return "failed";
  auto helper = find_helper(executable);
  if (!helper) return "unavailable";
  const auto ended = elevation.run_elevated(*helper, *args, limit);
  switch (ended.kind) {
    case Kind::declined: return "declined";
    case Kind::exited: return ended.exit_code == 0 ? "applied" : "failed";
    case Kind::not_started:
    case Kind::timed_out: break;
  }
  return "failed";
}

}  // namespace ortavo_app::notify
