#pragma once
// The programs that split tunnelling works with: the running programs, the
// program picked in the Open dialog, and the paths and icons of programs the
// interface names. `Programs` is the managed state the three commands take:
// the machine's services they read, replaceable in tests.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/process_table.hpp"
#include "platform/registry.hpp"
#include "programs/icons.hpp"
#include "programs/paths.hpp"
#include "shell/invocation.hpp"

namespace ortavo_app::programs {

inline constexpr std::size_t max_requested_names = 256;
// A registry string is read into 4096 bytes: 2048 UTF-16 units with the terminator.
inline constexpr std::size_t registry_string_units = 2048;

struct Programs {
  std::optional<std::filesystem::path> paths_file;  // "program-paths.json"; none without a data folder
  ortavo::platform::process_table::ProcessTable* processes = &ortavo::platform::process_table::system_process_table();
  ortavo::platform::registry::Registry* registry = nullptr;  // none: every read gives nothing
  ortavo::platform::process::Environment environment;        // "SystemRoot" and the expansions
  IconCache* icons = &process_icon_cache();
  ortavo::platform::files::Files* files = &ortavo::platform::files::system_files();
  // The Open dialog with the "Programs" filter, owned by the window when there is one; the chosen path, or
  // nothing when the user cancelled or the dialog failed.
  std::function<std::optional<std::filesystem::path>(ortavo::shell::Window* owner)> pick_file;
  // The runtime's pool for blocking work; none: the work runs where the command runs.
  std::function<std::optional<asio::any_io_executor>()> blocking;
};

struct RunningApp {
  std::string name;
  std::uint32_t instances = 0;
  friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

struct PickedProgram {
  bool chosen = false;
  std::string name;
  bool program = false;
  friend bool operator==(const PickedProgram&, const PickedProgram&) = default;
};

struct AppIcon {
  std::string name;
  std::string data_url;
  friend bool operator==(const AppIcon&, const AppIcon&) = default;
};

// The process table's entries whose names are valid text.
std::vector<ortavo::platform::process_table::RunningProcess> list_running_processes(const Programs& programs);
// Names trimmed and ASCII-lower-cased, only those ending in ".exe" after at least one character, without
// "/", ":", "\" or control characters; counted, in byte order.
std::vector<RunningApp> running_apps(const Programs& programs);
PickedProgram pick_program(const Programs& programs, ortavo::shell::Window* owner);

// The default value of a key as text, either string type, the expandable one
// with its %VARIABLE%s expanded; nothing for any other type, a missing key or
// value, or a text that does not fit 2048 UTF-16 units with its terminator.
std::optional<std::string> read_registry_string(const Programs& programs, ortavo::platform::registry::Root root,
                                                std::string_view sub_key, ortavo::platform::registry::View view);
// Windows' expansion: a %NAME% that is set becomes its value; anything else stays as written.
std::string expand_environment(std::string_view text, const ortavo::platform::process::Environment& environment);
// A drive letter or a network share followed by a root folder, or a path
// from this machine's root.
bool is_absolute_program_path(std::string_view path);
// A DefaultIcon value's path and icon index; nothing for a value the shell would not read.
std::optional<std::pair<std::string, std::int32_t>> parse_icon_location(std::string_view value);

// The first 256 names, canonical and without repeats, each with the path and
// icon found for it; names without an icon are left out. With `remember`,
// the paths found are remembered.
std::vector<AppIcon> resolve_program_paths(const Programs& programs, const std::vector<std::string>& names,
                                           bool remember);

// [{"name", "instances"}...] and {"chosen", "name", "program"}, members in these orders.
std::string running_apps_to_json_text(const std::vector<RunningApp>& apps);
std::string picked_to_json_text(const PickedProgram& picked);
// The answer of `app_icons` as JSON text, [{"name", "dataUrl"}...]: written directly, since the icons make it large
// and a generic writer would copy and scan every data URL again.
std::string app_icons_to_json_text(const std::vector<AppIcon>& icons);

// The command rows' handlers.
void running_apps_command(ortavo::shell::Invocation& invocation);
void pick_program_command(ortavo::shell::Invocation& invocation);
asio::awaitable<void> app_icons_command(ortavo::shell::Invocation invocation);

}  // namespace ortavo_app::programs
