#include "app_data.hpp"

namespace ortavo_app::app_data {

namespace {

// XDG's variables count only when set to an absolute path.
std::optional<std::filesystem::path> absolute_from(const Environment& environment, std::string_view name) {
  std::optional<std::string> value = environment(name);
  if (!value || value->empty() || !std::filesystem::path(*value).is_absolute()) return std::nullopt;
  return std::filesystem::path(*value);
}

}  // namespace

std::optional<std::filesystem::path> app_data_folder(const Environment& environment) {
  // APPDATA is used unchanged, as Windows hands it over.
  if (std::optional<std::string> appdata = environment("APPDATA")) {
    if (appdata->empty()) return std::nullopt;
    return std::filesystem::path(*appdata) / folder_name;
  }
  if (auto config = absolute_from(environment, "XDG_CONFIG_HOME")) return *config / folder_name;
  if (auto home = absolute_from(environment, "HOME")) return *home / ".config" / folder_name;
  return std::nullopt;
}

std::optional<std::filesystem::path> app_data_path(const Environment& environment, std::string_view name) {
  std::optional<std::filesystem::path> folder = app_data_folder(environment);
  if (!folder) return std::nullopt;
  return *folder / name;
}

std::optional<std::filesystem::path> app_data_path(std::string_view name) {
  return app_data_path(ortavo::platform::process::system_environment(), name);
}

std::optional<ortavo::platform::files::LockFile> app_data_lock(std::string_view name) {
  return app_data_lock(ortavo::platform::process::system_environment(), name);
}

std::optional<ortavo::platform::files::LockFile> app_data_lock(const Environment& environment, std::string_view name,
                                                               ortavo::platform::files::Files& files) {
  std::optional<std::filesystem::path> folder = app_data_folder(environment);
  if (!folder || !files.make_folders(*folder)) return std::nullopt;
  auto lock = files.lock(*folder / name);
  if (!lock) return std::nullopt;
  return std::move(*lock);
}

std::expected<void, ortavo::io::IoError> write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                                                           ortavo::platform::files::Files& files) {
  if (path.has_parent_path()) {
    if (auto made = files.make_folders(path.parent_path()); !made) return made;
  }
  return files.replace(path, bytes);
}

}  // namespace ortavo_app::app_data
