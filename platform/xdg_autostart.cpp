#include "platform/xdg_autostart.hpp"

namespace ortavo::platform::xdg_autostart {

namespace {

// The characters the Desktop Entry specification reserves in an Exec argument.
bool reserved(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '"':
    case '\'':
    case '\\':
    case '>':
    case '<':
    case '~':
    case '|':
    case '&':
    case ';':
    case '$':
    case '*':
    case '?':
    case '#':
    case '(':
    case ')':
    case '`': return true;
    default: return false;
  }
}

// The string escapes of a value, applied after the quoting rule.
std::string escape_value(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::optional<std::filesystem::path> autostart_folder(const process::Environment& environment) {
  if (auto config = environment("XDG_CONFIG_HOME"); config && std::filesystem::path(*config).is_absolute())
    return std::filesystem::path(*config) / "autostart";
  if (auto home = environment("HOME"); home && !home->empty())
    return std::filesystem::path(*home) / ".config" / "autostart";
  return std::nullopt;
}

std::string exec_argument(std::string_view argument) {
  bool quote = argument.empty();
  std::string quoted;
  for (char c : argument) {
    if (reserved(c)) quote = true;
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  // Unquoted, none of the characters that take a backslash can occur: each is reserved.
  return escape_value(quote ? "\"" + quoted + "\"" : quoted);
}

std::string exec_line(const std::vector<std::string>& arguments) {
  std::string line;
  for (const auto& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += exec_argument(argument);
  }
  return line;
}

std::string entry_text(std::string_view name, const std::vector<std::string>& arguments) {
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  text += escape_value(name);
  text += "\nExec=";
  text += exec_line(arguments);
  text += "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

files::Result<void> Entry::write(std::string_view name, const std::vector<std::string>& arguments) const {
  if (auto made = files_->make_folders(file_.parent_path()); !made) return made;
  return files_->replace(file_, entry_text(name, arguments));
}

files::Result<void> Entry::remove() const {
  auto removed = files_->remove(file_);
  if (!removed && removed.error().kind == io::IoKind::not_found) return {};
  return removed;
}

}  // namespace ortavo::platform::xdg_autostart
