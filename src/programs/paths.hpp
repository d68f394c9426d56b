#pragma once
// The canonical program name that split tunnelling names programs by, and
// the remembered programs in "program-paths.json": for each canonical name
// the full path of the executable last found or picked.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.hpp"

namespace ortavo_app::programs {

inline constexpr std::string_view paths_file_name = "program-paths.json";
inline constexpr std::size_t max_name_bytes = 255;
// New names are added only while fewer than this many are remembered.
inline constexpr std::size_t max_remembered = 512;

// Trimmed of white space, 1 to 255 bytes, with a "." and none of "/", ":" and
// "\", ASCII letters lower-cased; nothing otherwise.
std::optional<std::string> normalize_exe_name(std::string_view name);

// Equal as paths: component by component, so that the kind and repetition
// of separators ("\" or "/") do not matter, while letter case does.
bool same_path(std::string_view a, std::string_view b);
// A text that two paths share exactly when they are the same path.
std::string path_key(std::string_view path);

// Canonical name to path, in byte order of the names.
using ProgramPaths = std::map<std::string, std::string>;
using NamedPath = std::pair<std::string, std::string>;

// The file's record read strictly, its names canonical; nothing for a file
// that is malformed or of another version.
std::optional<ProgramPaths> decode_program_paths(std::string_view text);
// The written form: pretty, "version" first; nothing when a path is not
// valid Unicode.
std::optional<std::string> program_paths_text(const ProgramPaths& programs);

// Never fails: a missing, unreadable or malformed file reads as empty. No file
// (no data folder): empty.
ProgramPaths load_program_paths(const std::optional<std::filesystem::path>& file,
                                ortavo::platform::files::Files& files = ortavo::platform::files::system_files());
// Merges the pairs into the file under the process-wide program-paths lock and
// writes it only when something changed; silent on every failure.
void remember_program_paths(const std::optional<std::filesystem::path>& file, std::span<const NamedPath> pairs,
                            ortavo::platform::files::Files& files = ortavo::platform::files::system_files());

}  // namespace ortavo_app::programs
