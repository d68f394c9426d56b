// The desktop's own launch at login: an XDG autostart entry, a ".desktop"
// file in the user's autostart folder that the session starts at login. The
// host keeps it beside the modelled Run value, with the same command.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "platform/process.hpp"

namespace ortavo::platform::xdg_autostart {

inline constexpr std::string_view entry_file_name = "ortavo.desktop";

// "$XDG_CONFIG_HOME/autostart" when that is an absolute path, else
// "$HOME/.config/autostart"; nothing without either.
std::optional<std::filesystem::path> autostart_folder(const process::Environment& environment);

// One argument quoted for an Exec key: reserved characters put it in double
// quotes, inside which '"', '`', '$' and '\' take a backslash; '%' is doubled,
// since it starts a field code; then the string escapes of every value apply
// ("\\", "\n", "\t", "\r"), so a backslash in a path ends up as four.
std::string exec_argument(std::string_view argument);
// The arguments, each quoted, joined by blanks.
std::string exec_line(const std::vector<std::string>& arguments);
// The whole entry that starts these arguments at login.
std::string entry_text(std::string_view name, const std::vector<std::string>& arguments);
// Whether a session would start these arguments from the entry: its
// "[Desktop Entry]" group's Exec is their line, and the entry is neither
// hidden (the desktop's mark of a deleted entry) nor switched off in GNOME's
// startup settings.
bool entry_starts(std::string_view entry_text, const std::vector<std::string>& arguments);

// The entry file, through a replaceable file service (tests fail it).
class Entry {
 public:
  Entry(std::filesystem::path file, files::Files& files = files::system_files())
      : file_(std::move(file)), files_(&files) {}
  const std::filesystem::path& file() const { return file_; }
  // Creates the folder when missing and replaces the file whole.
  files::Result<void> write(std::string_view name, const std::vector<std::string>& arguments) const;
  // A missing file is success.
  files::Result<void> remove() const;
  // The file is there and starts these arguments (entry_starts); a file that cannot be read starts nothing.
  bool starts(const std::vector<std::string>& arguments) const;

 private:
  std::filesystem::path file_;
  files::Files* files_;
};

}  // namespace ortavo::platform::xdg_autostart
