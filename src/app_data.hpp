#pragma once
// The application data folder "OrtaVo" and the three operations every file of
// the host goes through: the path of a file in it, an inter-process lock on a
// lock file in it, and the atomic replacement of a data file.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/io_error.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

namespace ortavo_app::app_data {

inline constexpr std::string_view folder_name = "OrtaVo";

using ortavo::platform::process::Environment;

// "APPDATA" when set (an empty value means there is no folder), else
// $XDG_CONFIG_HOME, else ~/.config; "OrtaVo" under it.
std::optional<std::filesystem::path> app_data_folder(const Environment& environment);
// Pure: creates nothing.
std::optional<std::filesystem::path> app_data_path(const Environment& environment, std::string_view name);
// The same from this process's environment.
std::optional<std::filesystem::path> app_data_path(std::string_view name);

// An exclusive lock over a lock file of the folder, held while the handle
// lives. Creates the folder and the empty lock file when missing; never waits.
// A held lock and an inaccessible folder both give nothing.
std::optional<ortavo::platform::files::LockFile> app_data_lock(
    const Environment& environment, std::string_view name,
    ortavo::platform::files::Files& files = ortavo::platform::files::system_files());
std::optional<ortavo::platform::files::LockFile> app_data_lock(std::string_view name);

// Creates the parent folders, writes "<path>.tmp", flushes it to stable
// storage and renames it over `path`; a failed rename removes the temporary file.
std::expected<void, ortavo::io::IoError> write_file_atomic(
    const std::filesystem::path& path, std::string_view bytes,
    ortavo::platform::files::Files& files = ortavo::platform::files::system_files());

}  // namespace ortavo_app::app_data
