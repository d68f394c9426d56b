#include "programs/paths.hpp"

#include <mutex>

#include "app_data.hpp"
#include "common/json.hpp"
#include "common/text.hpp"

namespace ortavo_app::programs {

namespace json = ortavo::json;
namespace text = ortavo::text;

namespace {

bool separator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  // A root is a component of its own, so "\a" and "a" stay apart.
  if (!path.empty() && separator(path.front())) parts.emplace_back("\\");
  std::size_t at = 0;
  while (at < path.size()) {
    while (at < path.size() && separator(path[at])) ++at;
    std::size_t end = at;
    while (end < path.size() && !separator(path[end])) ++end;
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end;
  }
  return parts;
}

std::mutex& program_paths_lock() {
  static std::mutex lock;
  return lock;
}

bool same_map(const ProgramPaths& a, const ProgramPaths& b) {
  if (a.size() != b.size()) return false;
  for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right)
    if (left->first != right->first || !same_path(left->second, right->second)) return false;
  return true;
}

}  // namespace

std::optional<std::string> normalize_exe_name(std::string_view name) {
  name = text::trim_white_space(name);
  if (name.empty() || name.size() > max_name_bytes) return std::nullopt;
  if (name.find_first_of("/:\\") != std::string_view::npos) return std::nullopt;
  if (name.find('.') == std::string_view::npos) return std::nullopt;
  return text::ascii_lower(name);
}

bool same_path(std::string_view a, std::string_view b) { return components(a) == components(b); }

std::string path_key(std::string_view path) {
  std::string key;
  // No component holds a NUL, so joining with one keeps them apart.
  for (std::string_view part : components(path)) {
    key += part;
    key += '\0';
  }
  return key;
}

std::optional<ProgramPaths> decode_program_paths(std::string_view file_text) {
  auto document = json::parse(file_text);
  if (!document || !document->value.is_object()) return std::nullopt;
  if (json::has_duplicate(*document, "", "version") || json::has_duplicate(*document, "", "programs"))
    return std::nullopt;
  const json::Value& root = document->value;
  auto version = root.find("version");
  auto programs = root.find("programs");
  if (version == root.end() || programs == root.end()) return std::nullopt;
  if (!version->is_number_unsigned() || version->get<std::uint64_t>() > 0xFFFFFFFFu) return std::nullopt;
  if (!programs->is_object()) return std::nullopt;
  for (const auto& [name, path] : programs->items())
    if (!path.is_string()) return std::nullopt;
  if (version->get<std::uint64_t>() != 1) return std::nullopt;
  ProgramPaths map;
  // The stored names come in byte order, so of names with one canonical form the greatest comes last and wins.
  for (const auto& [name, path] : programs->items())
    if (auto canonical = normalize_exe_name(name)) map[*canonical] = path.get<std::string>();
  return map;
}

std::optional<std::string> program_paths_text(const ProgramPaths& programs) {
  json::Value object = json::Value::object();
  for (const auto& [name, path] : programs) {
    if (!text::is_valid_utf8(path)) return std::nullopt;
    object[name] = path;
  }
  return json::RecordWriter(json::Layout::pretty).field("version", 1).field("programs", object).finish();
}

ProgramPaths load_program_paths(const std::optional<std::filesystem::path>& file,
                                ortavo::platform::files::Files& files) {
  if (!file) return {};
  auto bytes = files.read(*file);
  if (!bytes) return {};
  return decode_program_paths(*bytes).value_or(ProgramPaths{});
}

void remember_program_paths(const std::optional<std::filesystem::path>& file, std::span<const NamedPath> pairs,
                            ortavo::platform::files::Files& files) {
  if (!file) return;
  std::lock_guard guard(program_paths_lock());
  ProgramPaths map = load_program_paths(file, files);
  const ProgramPaths loaded = map;
  for (const auto& [name, path] : pairs) {
    auto canonical = normalize_exe_name(name);
    if (!canonical) continue;
    if (auto found = map.find(*canonical); found != map.end()) {
      found->second = path;
    } else if (map.size() < max_remembered) {
      map.emplace(std::move(*canonical), path);
    }
  }
  if (same_map(map, loaded)) return;
  auto serialised = program_paths_text(map);
  if (!serialised) return;
  (void)app_data::write_file_atomic(*file, *serialised, files);
}

}  // namespace ortavo_app::programs
