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

// A line's key and value, blanks around "=" ignored; nothing for a line that is no key.
std::optional<std::pair<std::string_view, std::string_view>> key_value(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::string_view key = line.substr(0, equals);
  std::string_view value = line.substr(equals + 1);
  while (!key.empty() && blank(key.back())) key.remove_suffix(1);
  while (!value.empty() && blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && (blank(value.back()) || value.back() == '\r')) value.remove_suffix(1);
  return std::pair{key, value};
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

bool entry_starts(std::string_view text, const std::vector<std::string>& arguments) {
  std::optional<std::string_view> exec;
  bool in_entry_group = false;
  bool switched_off = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.starts_with('[')) {
      in_entry_group = line.substr(0, line.find_last_not_of(" \t\r") + 1) == "[Desktop Entry]";
      continue;
    }
    if (!in_entry_group || line.starts_with('#')) continue;
    auto pair = key_value(line);
    if (!pair) continue;
    const auto [key, value] = *pair;
    if (key == "Exec") exec = value;
    if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
      switched_off = true;
  }
  return exec && *exec == exec_line(arguments) && !switched_off;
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

bool Entry::starts(const std::vector<std::string>& arguments) const {
  auto text = files_->read(file_);
  return text && entry_starts(*text, arguments);
}

}  // namespace ortavo::platform::xdg_autostart
