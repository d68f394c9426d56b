// The running programs and the program picked in the Open dialog.

#include <map>

#include "common/text.hpp"
#include "programs/programs.hpp"

namespace ortavo_app::programs {

namespace text = ortavo::text;

namespace {

bool control_character(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool has_control_character(std::string_view name) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (control_character(byte)) return true;
    // U+0080 to U+009F: 0xC2 followed by 0x80 to 0x9F.
    if (byte == 0xC2 && at + 1 < name.size() && static_cast<unsigned char>(name[at + 1]) <= 0x9F) return true;
  }
  return false;
}

// Ends in ".exe", compared without regard to ASCII case, with at least one character before the dot.
bool has_exe_extension(std::string_view name) {
  return name.size() > 4 && text::ascii_lower(name.substr(name.size() - 4)) == ".exe";
}

}  // namespace

std::vector<ortavo::platform::process_table::RunningProcess> list_running_processes(const Programs& programs) {
  std::vector<ortavo::platform::process_table::RunningProcess> processes;
  if (!programs.processes) return processes;
  for (auto& process : programs.processes->list())
    if (text::is_valid_utf8(process.exe_name)) processes.push_back(std::move(process));
  return processes;
}

std::vector<RunningApp> running_apps(const Programs& programs) {
  std::map<std::string, std::uint32_t> counts;
  for (const auto& process : list_running_processes(programs)) {
    std::string name = text::ascii_lower(text::trim_white_space(process.exe_name));
    if (!has_exe_extension(name) || name.find_first_of("/:\\") != std::string::npos || has_control_character(name))
      continue;
    ++counts[std::move(name)];
  }
  std::vector<RunningApp> apps;
  for (auto& [name, instances] : counts) apps.push_back({name, instances});
  return apps;
}

PickedProgram pick_program(const Programs& programs, ortavo::shell::Window* owner) {
  std::optional<std::filesystem::path> chosen = programs.pick_file ? programs.pick_file(owner) : std::nullopt;
  if (!chosen) return {};
  const std::string file_name = chosen->filename().string();
  PickedProgram picked{true, text::ascii_lower(text::to_valid_utf8(file_name)), false};
  picked.program = normalize_exe_name(picked.name).has_value() && has_exe_extension(file_name);
  if (picked.program) {
    const NamedPath pair{picked.name, chosen->string()};
    remember_program_paths(programs.paths_file, std::span(&pair, 1), *programs.files);
  }
  return picked;
}

std::string running_apps_to_json_text(const std::vector<RunningApp>& apps) {
  std::vector<std::string> records;
  records.reserve(apps.size());
  for (const auto& app : apps)
    records.push_back(ortavo::json::RecordWriter().field("name", app.name).field("instances", app.instances).finish());
  return ortavo::json::array_of_texts(records);
}

std::string picked_to_json_text(const PickedProgram& picked) {
  return ortavo::json::RecordWriter()
      .field("chosen", picked.chosen)
      .field("name", picked.name)
      .field("program", picked.program)
      .finish();
}

void running_apps_command(ortavo::shell::Invocation& invocation) {
  auto programs = invocation.state<Programs>("programs");
  if (!programs) return (void)invocation.reject(std::move(programs.error()));
  invocation.resolve_text(running_apps_to_json_text(running_apps(**programs)));
}

void pick_program_command(ortavo::shell::Invocation& invocation) {
  auto window = invocation.window();
  if (!window) return (void)invocation.reject(std::move(window.error()));
  auto programs = invocation.state<Programs>("programs");
  if (!programs) return (void)invocation.reject(std::move(programs.error()));
  invocation.resolve_text(picked_to_json_text(pick_program(**programs, window->get())));
}

}  // namespace ortavo_app::programs
