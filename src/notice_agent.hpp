#pragma once
// The notice agent: the executable's second mode ("--notice-agent"), a
// process without windows beside the interface. It keeps its own link to the
// engine, fetches the inbox of desktop notices ("notifications.list") at
// start, every 30 s, at every hello and at every "notifications" event, and
// shows each new notice once as a desktop notification, unless the user is
// looking at the main window or has turned notices off. One agent runs per
// user: the holder of "notice-agent.lock".

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_data.hpp"
#include "common/json.hpp"
#include "ortavo-ipc/config.hpp"
#include "platform/files.hpp"
#include "platform/spawn.hpp"
#include "replaced.hpp"
#include "settings.hpp"
#include "shell/notifications.hpp"

namespace ortavo_app::notice_agent {

inline constexpr std::string_view agent_switch = "--notice-agent";
inline constexpr std::string_view cursor_file_name = "notice-cursor.json";
inline constexpr std::string_view list_operation = "notifications.list";
inline constexpr std::string_view notifications_event = "notifications";
inline constexpr std::size_t client_event_capacity = 128;
inline constexpr std::chrono::milliseconds poll_interval{30000};

// What the agent has handled: notices published before `since` are never
// shown, and those in `seen` were shown or passed over already.
struct Cursor {
  std::int64_t since = 0;  // seconds since 1970 UTC, set once
  std::set<std::string> seen;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

// {"since":N,"seen":[...]}, compact, the identifiers in byte order.
std::string notice_cursor_to_json(const Cursor& cursor);
// The object form (both members required, once each, others ignored) or the
// two-element array form. The error text is never shown: any failure only
// means there is no cursor.
std::expected<Cursor, std::string> notice_cursor_from_json(std::string_view text);

// An RFC 3339 date-time as whole seconds since 1970 UTC (fraction dropped,
// offset applied); nothing when the text is not one, or names no real day.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

// The text of a notice field for a language tag: the whole tag, its primary
// subtag, "en", "ru", the first that is a non-empty string; else empty.
std::string pick_localized_text(const ortavo::json::Value& value, std::string_view tag);

// How one pass treats the notices it finds.
struct PassRules {
  std::string tag;    // the language the texts are picked for
  bool show = false;  // false: new notices are marked seen and never shown
};

// `system_language` is the primary language of the user's interface ("ru").
PassRules pass_rules(const settings::UiSettings& settings, std::string_view system_language, bool foreground_free);

// Handles one answer's `desktopAlerts`, last to first. Shows through `show`
// (true when shown) and answers whether the cursor's seen set changed.
bool handle_notices(Cursor& cursor, const ortavo::json::Value& alerts, const PassRules& rules,
                    const std::function<bool(const ortavo::shell::Notification&)>& show);

// What the agent reaches outside itself; tests point each at their own.
struct AgentServices {
  app_data::Environment environment;
  std::function<ortavo::ipc::ClientConfig()> client_config = ortavo::ipc::default_client_config;
  std::chrono::milliseconds poll_interval = notice_agent::poll_interval;
  ortavo::shell::NotificationService* notifications = nullptr;
  std::function<std::string()> system_language;
  std::function<std::optional<std::filesystem::path>()> executable;
  replaced::MetadataReader metadata = ortavo::platform::files::file_info;
  ortavo::platform::spawn::Spawner* spawner = &ortavo::platform::spawn::system_spawner();
  std::function<std::int64_t()> now_seconds;  // the current UTC time, seconds since 1970
  // Whether the user's session has ended (its bus is gone), asked every `session_check`; none: the agent ends
  // only with its link or a signal.
  std::function<bool()> session_ended;
  std::chrono::milliseconds session_check{1000};
  // Signals that end the agent as a log-off does (hang-up, termination).
  std::vector<int> end_signals;
};

// The loop's state, kept by `run_notice_agent` for the loop's life.
struct AgentContext {
  std::filesystem::path executable;
  replaced::FileInfo baseline;
  std::optional<replaced::FileInfo> pending;
  Cursor cursor;
  std::filesystem::path cursor_path;
};

// The loop, on a single-threaded runtime: true when the executable was
// replaced (a fresh agent must start), false when the client's event channel
// closed or the user's session ended.
asio::awaitable<bool> notice_agent_main(AgentContext& context, const AgentServices& services);

// The agent mode: takes the lock (a second agent ends here), loads or makes
// the cursor, runs the loop and, after a replacement, starts its successor
// once the lock is let go.
void run_notice_agent(const AgentServices& services);

// Starts `executable --notice-agent` with its standard streams on the null
// device, not waited for: the set-up hook's start and the agent's own restart.
void start_notice_agent(ortavo::platform::spawn::Spawner& spawner, const std::filesystem::path& executable);

}  // namespace ortavo_app::notice_agent
