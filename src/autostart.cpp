#include "autostart.hpp"

#include "common/text.hpp"
#include "context.hpp"
#include "journal.hpp"

namespace ortavo_app::autostart {

namespace reg = ortavo::platform::registry;
namespace text = ortavo::text;
namespace io = ortavo::io;

namespace {

constexpr std::string_view minimized_switch = "--minimized";
// REG_SZ data is limited to 2^31 UTF-16 units, its terminator included.
constexpr std::size_t max_units = std::size_t{1} << 31;
// ERROR_WRITE_FAULT: a desktop-entry failure that names no Windows error of its own.
constexpr std::uint32_t error_write_fault = 29;

std::string_view flag(bool value) { return value ? "true" : "false"; }

std::uint32_t io_status(const io::IoError& error) {
  if (error.windows_code) return *error.windows_code;
  switch (error.kind) {
    case io::IoKind::not_found: return 3;  // ERROR_PATH_NOT_FOUND: the folder could not be made
    case io::IoKind::permission_denied: return io::error_access_denied;
    default: return error_write_fault;
  }
}

reg::Result<reg::Key> create_run_key(const Autostart& autostart) {
  if (!autostart.registry) return std::unexpected(reg::RegistryError{reg::status_access_denied});
  return autostart.registry->create_key(reg::Root::current_user, run_key);
}

reg::Result<reg::Key> open_run_key(const Autostart& autostart) {
  if (!autostart.registry) return std::unexpected(reg::RegistryError{reg::status_access_denied});
  return autostart.registry->open_key(reg::Root::current_user, run_key, reg::Access::read);
}

// The program and each white-space separated argument of the rest.
std::vector<std::string> command_arguments(std::string_view command) {
  auto split = split_command(command);
  if (!split) return {};
  std::vector<std::string> arguments{split->program};
  std::string_view rest = split->rest;
  for (;;) {
    rest = text::trim_white_space(rest);
    if (rest.empty()) break;
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') ++end;
    arguments.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  return arguments;
}

// The length in bytes of the white-space character at `at`; 0 when there is none.
std::size_t white_space_at(std::string_view s, std::size_t at) {
  const std::string_view tail = s.substr(at);
  if (text::trim_white_space(tail).size() == tail.size()) return 0;
  for (std::size_t length = 1; length <= 4 && length <= tail.size(); ++length)
    if (text::is_valid_utf8(tail.substr(0, length)) && text::trim_white_space(tail.substr(0, length)).empty())
      return length;
  return 0;
}

// Writes the desktop's entry for the command; nothing to do where the desktop has none.
std::expected<void, AutostartError> write_desktop_entry(const Autostart& autostart, std::string_view command) {
  if (!autostart.desktop_entry) return {};
  auto entry = autostart.desktop_entry->write(ortavo_app::context::product_name, command_arguments(command));
  if (!entry) return std::unexpected(AutostartError{Stage::value_write, io_status(entry.error())});
  return {};
}

// On this desktop the entry is what starts the client at login: it must be there and start our command.
bool desktop_entry_starts_command(const Autostart& autostart) {
  if (!autostart.desktop_entry) return true;
  return autostart.command && autostart.desktop_entry->starts(command_arguments(*autostart.command));
}

void journal_outcome(bool enabled, const std::expected<void, AutostartError>& outcome,
                     std::optional<std::string_view> reason) {
  if (outcome) {
    if (reason)
      journal::record(journal::JournalKind::autostart, {{"enabled", flag(enabled)}, {"reason", *reason}});
    else
      journal::record(journal::JournalKind::autostart, {{"enabled", flag(enabled)}});
    return;
  }
  const std::string status = std::to_string(outcome.error().status);
  const std::string_view stage = stage_name(outcome.error().stage);
  if (reason)
    journal::record(journal::JournalKind::autostart,
                    {{"enabled", flag(enabled)}, {"reason", *reason}, {"code", stage}, {"status", status}});
  else
    journal::record(journal::JournalKind::autostart, {{"enabled", flag(enabled)}, {"code", stage}, {"status", status}});
}

}  // namespace

std::shared_ptr<Autostart> autostart_new(const std::optional<std::filesystem::path>& executable,
                                         reg::Registry* registry,
                                         std::optional<ortavo::platform::xdg_autostart::Entry> desktop_entry) {
  auto autostart = std::make_shared<Autostart>();
  if (executable && !executable->empty() && text::is_valid_utf8(executable->string()))
    autostart->command = "\"" + executable->string() + "\" " + std::string(minimized_switch);
  autostart->registry = registry;
  autostart->desktop_entry = std::move(desktop_entry);
  return autostart;
}

std::string_view stage_name(Stage stage) {
  switch (stage) {
    case Stage::no_command: return "no_command";
    case Stage::key_open: return "key_open";
    case Stage::value_write: return "value_write";
    case Stage::value_delete: return "value_delete";
  }
  return "value_write";
}

std::string state_to_json_text(const AutostartState& state) {
  return ortavo::json::RecordWriter()
      .field("supported", state.supported)
      .field("registered", state.registered)
      .finish();
}

ortavo::json::Value error_to_json(const AutostartError& error) {
  return {{"code", error_code}, {"message", stage_name(error.stage)}, {"status", error.status}};
}

std::expected<void, AutostartError> autostart_write_run_value(const Autostart& autostart, std::string_view command) {
  auto key = create_run_key(autostart);
  if (!key) return std::unexpected(AutostartError{Stage::key_open, key.error().status});
  if (text::utf16_length(command) + 1 >= max_units) return std::unexpected(AutostartError{Stage::value_write, 0});
  if (auto written = autostart.registry->write_value(*key, value_name, reg::RegValue::text(command)); !written)
    return std::unexpected(AutostartError{Stage::value_write, written.error().status});
  return write_desktop_entry(autostart, command);
}

std::expected<void, AutostartError> autostart_apply(const Autostart& autostart, bool enable) {
  std::expected<void, AutostartError> outcome;
  if (enable) {
    if (!autostart.command) return std::unexpected(AutostartError{Stage::no_command, 0});
    outcome = autostart_write_run_value(autostart, *autostart.command);
  } else if (auto key = create_run_key(autostart); !key) {
    outcome = std::unexpected(AutostartError{Stage::key_open, key.error().status});
  } else if (auto deleted = autostart.registry->delete_value(*key, value_name);
             !deleted && deleted.error().status != reg::status_not_found) {
    outcome = std::unexpected(AutostartError{Stage::value_delete, deleted.error().status});
  } else if (autostart.desktop_entry) {
    if (auto removed = autostart.desktop_entry->remove(); !removed)
      outcome = std::unexpected(AutostartError{Stage::value_delete, io_status(removed.error())});
  }
  journal_outcome(enable, outcome, std::nullopt);
  return outcome;
}

bool autostart_registered(const Autostart& autostart) {
  auto key = open_run_key(autostart);
  return key && autostart.registry->read_value(*key, value_name).has_value() && desktop_entry_starts_command(autostart);
}

std::optional<SplitCommand> split_command(std::string_view command) {
  std::size_t at = 0;
  while (std::size_t length = white_space_at(command, at)) at += length;
  command.remove_prefix(at);
  if (command.empty()) return SplitCommand{};
  if (command.front() == '"') {
    const std::size_t close = command.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    return SplitCommand{std::string(command.substr(1, close - 1)), std::string(command.substr(close + 1))};
  }
  for (std::size_t i = 0; i < command.size();) {
    if (std::size_t length = white_space_at(command, i))
      return SplitCommand{std::string(command.substr(0, i)), std::string(command.substr(i + length))};
    ++i;
  }
  return SplitCommand{std::string(command), {}};
}

bool run_command_matches(std::string_view stored, std::string_view expected) {
  auto stored_split = split_command(stored);
  auto expected_split = split_command(expected);
  if (!stored_split || !expected_split) return false;
  if (stored_split->program.empty()) return false;
  const std::string_view rest = text::trim_white_space(stored_split->rest);
  if (!rest.empty() && rest != minimized_switch) return false;
  return text::lower_case_full(stored_split->program) == text::lower_case_full(expected_split->program);
}

std::expected<Repair, AutostartError> autostart_repair_stale(const Autostart& autostart) {
  if (!autostart.command) return Repair::nothing_to_repair;
  auto key = open_run_key(autostart);
  if (!key) return Repair::nothing_to_repair;
  auto value = autostart.registry->read_value(*key, value_name);
  if (!value || (value->type != reg::ValueType::sz && value->type != reg::ValueType::expand_sz))
    return Repair::nothing_to_repair;
  // Windows hands the data over up to its first zero unit.
  std::string_view stored = value->data;
  stored = stored.substr(0, stored.find('\0'));
  if (!text::is_valid_utf8(stored)) return Repair::nothing_to_repair;
  std::expected<void, AutostartError> written;
  if (!run_command_matches(stored, *autostart.command))
    written = autostart_write_run_value(autostart, *autostart.command);
  else if (!desktop_entry_starts_command(autostart))
    // The value stands, but what would start the client at login is missing or starts something else.
    written = write_desktop_entry(autostart, *autostart.command);
  else
    return Repair::nothing_to_repair;
  journal_outcome(true, written, "command_stale");
  if (!written) return std::unexpected(written.error());
  return Repair::repaired;
}

AutostartState autostart_get(const Autostart& autostart) { return {true, autostart_registered(autostart)}; }

std::expected<AutostartState, AutostartError> autostart_set(const Autostart& autostart, settings::SettingsStore& store,
                                                            bool enabled) {
  if (auto applied = autostart_apply(autostart, enabled); !applied) return std::unexpected(applied.error());
  const bool registered = autostart_registered(autostart);
  settings::UiSettings record = settings::settings_snapshot(store);
  record.launch_at_login = registered;
  // A failed save journals itself and leaves the answer as it is.
  (void)settings::settings_save(store, std::move(record));
  return AutostartState{true, registered};
}

void autostart_default_at_start(const Autostart& autostart, settings::SettingsStore& store) {
  if (settings::settings_snapshot(store).autostart_defaulted == true) return;
  const bool applied = autostart_apply(autostart, true).has_value();
  settings::UiSettings record = settings::settings_snapshot(store);
  record.launch_at_login = applied;
  if (applied) record.autostart_defaulted = true;
  (void)settings::settings_save(store, std::move(record));
}

void autostart_get_command(ortavo::shell::Invocation& invocation) {
  auto autostart = invocation.state<Autostart>("autostart");
  if (!autostart) return (void)invocation.reject(std::move(autostart.error()));
  invocation.resolve_text(state_to_json_text(autostart_get(**autostart)));
}

void autostart_set_command(ortavo::shell::Invocation& invocation) {
  auto autostart = invocation.state<Autostart>("autostart");
  if (!autostart) return (void)invocation.reject(std::move(autostart.error()));
  auto store = invocation.state<settings::SettingsStore>("store");
  if (!store) return (void)invocation.reject(std::move(store.error()));
  auto enabled = invocation.arg<bool>("enabled");
  if (!enabled) return (void)invocation.reject(std::move(enabled.error()));
  auto answer = autostart_set(**autostart, **store, *enabled);
  if (!answer) return (void)invocation.reject(error_to_json(answer.error()));
  invocation.resolve_text(state_to_json_text(*answer));
}

}  // namespace ortavo_app::autostart
