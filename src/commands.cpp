#include "commands.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <algorithm>
#include <utility>
#include <vector>

#include "autostart.hpp"
#include "context.hpp"
#include "desktop_commands.hpp"
#include "ipc/secrets.hpp"
#include "journal.hpp"
#include "programs/programs.hpp"
#include "settings.hpp"
#include "support_window.hpp"
#include "tray/panel.hpp"
#include "tray/tray.hpp"
#include "window.hpp"
#include "window_quit.hpp"

namespace ortavo_app::commands {

namespace shell = ortavo::shell;
namespace json = ortavo::json;

namespace {

void reject_json(shell::Invocation& invocation, json::Value error) { invocation.reject(std::move(error)); }

// --- inline commands -------------------------------------------------------

void app_version(shell::Invocation& invocation, const CommandRuntime&) {
  invocation.resolve(std::string(context::version));
}

void service_link(shell::Invocation& invocation, const CommandRuntime&) {
  auto bridge = invocation.state<ipc::ServiceBridge>("bridge");
  if (!bridge) return invocation.reject_text(std::move(bridge.error()));
  invocation.resolve(std::string(ortavo::ipc::link_state_name((*bridge)->link_state())));
}

void service_hello(shell::Invocation& invocation, const CommandRuntime&) {
  auto bridge = invocation.state<ipc::ServiceBridge>("bridge");
  if (!bridge) return invocation.reject_text(std::move(bridge.error()));
  auto info = (*bridge)->service_info();
  if (!info) return (void)invocation.resolve(nullptr);
  invocation.resolve_text(ipc::serialize_service_hello(*info));
}

void subscribe_events(shell::Invocation& invocation, const CommandRuntime&) {
  auto window = invocation.window();
  if (!window) return invocation.reject_text(std::move(window.error()));
  auto bridge = invocation.state<ipc::ServiceBridge>("bridge");
  if (!bridge) return invocation.reject_text(std::move(bridge.error()));
  auto channel = invocation.channel_arg("onEvent");
  if (!channel) return invocation.reject_text(std::move(channel.error()));
  const std::string& label = (*window)->label();
  if (auto forbidden = ipc::forbid_tray_panel_service_control(label))
    return reject_json(invocation, ipc::command_error_to_json(std::move(*forbidden)));
  // Once the service-link task has ended the request is dropped without notice.
  (*bridge)->send_subscription(ipc::subscription::Subscribe{label, std::move(*channel)});
  invocation.resolve(nullptr);
}

void webview2_present(shell::Invocation& invocation, const CommandRuntime& runtime) {
  invocation.resolve(runtime.webview2_present ? runtime.webview2_present() : false);
}

// --- commands of the host's modules ----------------------------------------

void settings_get(shell::Invocation& invocation, const CommandRuntime&) {
  auto store = invocation.state<settings::SettingsStore>("store");
  if (!store) return invocation.reject_text(std::move(store.error()));
  invocation.resolve_text(settings::settings_get(**store));
}

void settings_set(shell::Invocation& invocation, const CommandRuntime&) {
  auto store = invocation.state<settings::SettingsStore>("store");
  if (!store) return invocation.reject_text(std::move(store.error()));
  auto patch = invocation.arg<json::Value::object_t>("patch");
  if (!patch) return invocation.reject_text(std::move(patch.error()));
  auto answer = settings::settings_set(**store, *patch);
  if (!answer) return reject_json(invocation, ipc::error_pair_to_json(answer.error()));
  invocation.resolve_text(std::move(*answer));
}

void journal_write(shell::Invocation& invocation, const CommandRuntime&) {
  auto journal = invocation.state<journal::Journal>("journal");
  if (!journal) return invocation.reject_text(std::move(journal.error()));
  auto event = invocation.arg<std::string>("event");
  if (!event) return invocation.reject_text(std::move(event.error()));
  auto fields = invocation.optional_arg<json::Value::object_t>("fields");
  if (!fields) return invocation.reject_text(std::move(fields.error()));
  auto written = journal::journal_write(**journal, *event, fields->value_or(json::Value::object_t{}));
  if (!written) return reject_json(invocation, ipc::error_pair_to_json(written.error()));
  invocation.resolve(nullptr);
}

template <void (*handler)(shell::Invocation&)>
void runtime_free(shell::Invocation& invocation, const CommandRuntime&) {
  handler(invocation);
}

// In the interface's order; the commands that carry secrets follow, one row per record.
const CommandRow table[] = {
    {"ipc_call", Mode::task, nullptr, ipc::handle_ipc_call},
    {"subscribe_events", Mode::main, subscribe_events},
    {"service_link", Mode::main, service_link},
    {"service_hello", Mode::main, service_hello},
    {"app_version", Mode::main, app_version},
    {"toast", Mode::main, desktop_commands::toast},
    {"open_url", Mode::main, desktop_commands::open_url},
    {"webview2_present", Mode::main, webview2_present},
    {"api_config", Mode::main, desktop_commands::api_config},
    {"quit_confirmed", Mode::main, runtime_free<window::quit_confirmed>},
    {"quit_request", Mode::main, runtime_free<window::quit_request>},
    {"window_hide", Mode::main, runtime_free<window::window_hide>},
    {"window_reveal", Mode::main, runtime_free<window::window_reveal>},
    {"display_info", Mode::main, runtime_free<window::display_info>},
    {"support_window_open", Mode::task, nullptr, support_window::support_window_open_command},
    {"support_window_pin", Mode::main, runtime_free<support_window::support_window_pin>},
    {"support_window_close", Mode::main, runtime_free<support_window::support_window_close>},
    {"settings_get", Mode::main, settings_get},
    {"settings_set", Mode::main, settings_set},
    {"journal_write", Mode::main, journal_write},
    {"deep_link_take", Mode::main, desktop_commands::deep_link_take},
    {"outbox_take", Mode::main, desktop_commands::outbox_take},
    {"outbox_migrated", Mode::main, desktop_commands::outbox_migrated},
    {"open_website", Mode::main, desktop_commands::open_website},
    {"open_checkout", Mode::main, desktop_commands::open_checkout},
    {"save_file", Mode::main, desktop_commands::save_file},
    {"save_attachment_file", Mode::main, desktop_commands::save_attachment_file},
    {"open_text_file", Mode::main, desktop_commands::open_text_file},
    {"open_key_file", Mode::main, desktop_commands::open_key_file},
    {"open_attachment", Mode::main, desktop_commands::open_attachment},
    {"take_attachment", Mode::main, desktop_commands::take_attachment},
    {"power_status", Mode::main, desktop_commands::power_status},
    {"clipboard_ephemeral", Mode::main, desktop_commands::clipboard_ephemeral},
    {"killswitch_elevated", Mode::main, desktop_commands::killswitch_elevated},
    {"autostart_get", Mode::main, runtime_free<autostart::autostart_get_command>},
    {"autostart_set", Mode::main, runtime_free<autostart::autostart_set_command>},
    {"running_apps", Mode::main, runtime_free<programs::running_apps_command>},
    {"pick_program", Mode::main, runtime_free<programs::pick_program_command>},
    {"app_icons", Mode::task, nullptr, programs::app_icons_command},
    {"tray_panel_get_model", Mode::main, runtime_free<tray::tray_panel_get_model>},
    {"tray_panel_command", Mode::main, runtime_free<tray::tray_panel_command>},
    {"tray_panel_hide", Mode::main, runtime_free<tray::panel::tray_panel_hide>},
    {"tray_panel_resize", Mode::main, runtime_free<tray::panel::tray_panel_resize>},
    {"tray_update", Mode::main, runtime_free<tray::tray_update>},
};

const std::vector<CommandRow>& all_rows() {
  static const std::vector<CommandRow> rows = [] {
    std::vector<CommandRow> built(std::begin(table), std::end(table));
    for (const auto& record : ipc::secrets::records())
      built.push_back({record.command, Mode::task, nullptr, ipc::secrets::handle_secret_command});
    return built;
  }();
  return rows;
}

}  // namespace

std::span<const CommandRow> command_table() { return all_rows(); }

const CommandRow* find_command(std::string_view name) {
  const auto& rows = all_rows();
  auto found = std::ranges::find(rows, name, &CommandRow::name);
  return found == rows.end() ? nullptr : &*found;
}

bool invoke_handler(shell::Invocation& invocation, const CommandRuntime& runtime) {
  const CommandRow* row = find_command(invocation.command());
  if (row == nullptr) return false;
  if (row->mode == Mode::main) {
    row->main(invocation, runtime);
    return true;
  }
  // The task takes the whole invocation and decodes it on the runtime; the main thread never waits for it.
  asio::co_spawn(runtime.tasks, row->task(std::move(invocation)), asio::detached);
  return true;
}

shell::CommandHandler make_invoke_handler(CommandRuntime runtime) {
  return [runtime = std::move(runtime)](shell::Invocation& invocation) { return invoke_handler(invocation, runtime); };
}

}  // namespace ortavo_app::commands
