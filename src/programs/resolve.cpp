// Program path resolution: for each name the interface asks about, where the
// program lives on this machine and its icon.

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include <charconv>
#include <limits>
#include <set>

#include "common/text.hpp"
#include "programs/programs.hpp"

namespace ortavo_app::programs {

namespace reg = ortavo::platform::registry;
namespace text = ortavo::text;

namespace {

constexpr std::string_view app_paths_key = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\)";
constexpr std::string_view applications_key = R"(SOFTWARE\Classes\Applications\)";
constexpr std::string_view default_icon_key = R"(\DefaultIcon)";

// The four reads of a per-name key, in the order they are tried.
constexpr std::pair<reg::Root, reg::View> registry_reads[] = {
    {reg::Root::current_user, reg::View::wow64_64},
    {reg::Root::current_user, reg::View::wow64_32},
    {reg::Root::local_machine, reg::View::wow64_64},
    {reg::Root::local_machine, reg::View::wow64_32},
};

bool separator(char c) { return c == '\\' || c == '/'; }

std::string_view strip_quotes(std::string_view value) {
  while (!value.empty() && value.front() == '"') value.remove_prefix(1);
  while (!value.empty() && value.back() == '"') value.remove_suffix(1);
  return value;
}

// The 32-bit signed decimal of an icon index: an optional sign and one or more digits.
std::optional<std::int32_t> parse_index(std::string_view digits) {
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Candidates equal as texts after conversion and ASCII lower-casing are one candidate.
class Candidates {
 public:
  void add(std::string path) {
    if (seen_.insert(text::ascii_lower(text::to_valid_utf8(path))).second) paths_.push_back(std::move(path));
  }
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::set<std::string> seen_;
  std::vector<std::string> paths_;
};

// The image paths of the running programs among the wanted names, keyed by the lower-cased executable name, in
// table order. Processes of other names are never asked: their paths could not be candidates.
std::map<std::string, std::vector<std::string>> running_images(const Programs& programs,
                                                               const std::set<std::string>& wanted) {
  std::map<std::string, std::vector<std::string>> images;
  for (const auto& process : list_running_processes(programs)) {
    if (!wanted.contains(text::ascii_lower(process.exe_name))) continue;
    auto path = programs.processes->image_path(process.process_id);
    if (!path) continue;
    auto& list = images[text::ascii_lower(process.exe_name)];
    const std::string image = path->string();
    if (std::ranges::none_of(list, [&](const std::string& known) { return same_path(known, image); }))
      list.push_back(image);
  }
  return images;
}

std::optional<std::string> registered_icon(const Programs& programs, const std::string& name) {
  const std::string key = std::string(applications_key) + name + std::string(default_icon_key);
  for (const auto& [root, view] : registry_reads) {
    auto value = read_registry_string(programs, root, key, view);
    if (!value) continue;
    auto location = parse_icon_location(*value);
    if (!location) continue;
    if (auto url = programs.icons->program_icon_data_url(location->first, location->second)) return url;
  }
  return std::nullopt;
}

}  // namespace

std::string expand_environment(std::string_view value, const ortavo::platform::process::Environment& environment) {
  std::string out;
  while (!value.empty()) {
    const std::size_t open = value.find('%');
    if (open == std::string_view::npos) break;
    const std::size_t close = value.find('%', open + 1);
    if (close == std::string_view::npos) break;
    out += value.substr(0, open);
    const std::string_view name = value.substr(open + 1, close - open - 1);
    std::optional<std::string> found = name.empty() || !environment ? std::nullopt : environment(name);
    if (found) {
      out += *found;
      value.remove_prefix(close + 1);
    } else {
      // An unknown name stays, and its closing "%" may open the next one.
      out += value.substr(open, close - open);
      value.remove_prefix(close);
    }
  }
  out += value;
  return out;
}

std::optional<std::string> read_registry_string(const Programs& programs, reg::Root root, std::string_view sub_key,
                                                reg::View view) {
  if (!programs.registry) return std::nullopt;
  auto key = programs.registry->open_key(root, sub_key, reg::Access::read, view);
  if (!key) return std::nullopt;
  auto value = programs.registry->read_value(*key, "");
  if (!value || (value->type != reg::ValueType::sz && value->type != reg::ValueType::expand_sz)) return std::nullopt;
  std::string stored = value->data.substr(0, value->data.find('\0'));
  if (value->type == reg::ValueType::expand_sz) stored = expand_environment(stored, programs.environment);
  if (!text::is_valid_utf8(stored) || text::utf16_length(stored) + 1 > registry_string_units) return std::nullopt;
  return stored;
}

bool is_absolute_program_path(std::string_view path) {
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && separator(path[2]))
    return true;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    // "\\server\share\": a server and a share, each non-empty, then the root.
    const std::size_t share = path.find('\\', 2);
    if (share == std::string_view::npos || share == 2) return false;
    const std::size_t root = path.find('\\', share + 1);
    return root != std::string_view::npos && root > share + 1;
  }
  return path.size() >= 2 && path[0] == '/' && path[1] != '/';
}

std::optional<std::pair<std::string, std::int32_t>> parse_icon_location(std::string_view value) {
  std::string_view s = text::trim_white_space(value);
  std::string_view path, index_text;
  if (!s.empty() && s.front() == '"') {
    const std::size_t close = s.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    path = s.substr(1, close - 1);
    const std::string_view after = text::trim_white_space(s.substr(close + 1));
    if (after.empty()) {
      index_text = "0";
    } else if (after.front() == ',') {
      index_text = text::trim_white_space(after.substr(1));
    } else {
      return std::nullopt;
    }
  } else if (const std::size_t comma = s.rfind(','); comma != std::string_view::npos) {
    path = text::trim_white_space(s.substr(0, comma));
    index_text = text::trim_white_space(s.substr(comma + 1));
  } else {
    path = s;
    index_text = "0";
  }
  auto index = parse_index(index_text);
  if (!index || path.empty() || !is_absolute_program_path(path)) return std::nullopt;
  return std::pair{std::string(path), *index};
}

std::vector<AppIcon> resolve_program_paths(const Programs& programs, const std::vector<std::string>& names,
                                           bool remember) {
  std::vector<std::string> wanted;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < names.size() && i < max_requested_names; ++i) {
    auto canonical = normalize_exe_name(names[i]);
    if (canonical && seen.insert(*canonical).second) wanted.push_back(std::move(*canonical));
  }
  if (wanted.empty()) return {};

  const ProgramPaths remembered = load_program_paths(programs.paths_file, *programs.files);
  const auto images = running_images(programs, seen);
  const std::optional<std::string> system_root =
      programs.environment ? programs.environment("SystemRoot") : std::nullopt;

  std::vector<AppIcon> result;
  std::vector<NamedPath> queue;
  for (const std::string& name : wanted) {
    // The sources in their order; each is consulted only when the candidates before it gave no icon. The walk
    // stops at the first icon, so the answer is the same as with every source gathered first, and a name that
    // is running or remembered costs no registry read (the registry stand-in reads its file at every call).
    Candidates candidates;
    std::size_t walked = 0;
    std::optional<std::string> path, icon;
    auto walk = [&] {
      for (; !icon && walked < candidates.paths().size(); ++walked) {
        const std::string& candidate = candidates.paths()[walked];
        // One read of the attributes serves both the walk and the icon cache.
        auto stamp = ortavo::platform::files::regular_file_info(candidate);
        if (!stamp) continue;
        if (!path) path = candidate;
        if (auto url = programs.icons->program_icon_data_url(candidate, 0, *stamp)) {
          path = candidate;
          icon = std::move(url);
        }
      }
      return icon.has_value();
    };
    if (auto found = images.find(name); found != images.end())
      for (const auto& image : found->second) candidates.add(image);
    auto known = remembered.find(name);
    if (known != remembered.end()) candidates.add(known->second);
    if (!walk()) {
      for (const auto& [root, view] : registry_reads) {
        auto value = read_registry_string(programs, root, std::string(app_paths_key) + name, view);
        if (!value) continue;
        const std::string_view app_path = strip_quotes(text::trim_white_space(*value));
        if (is_absolute_program_path(app_path)) candidates.add(std::string(app_path));
      }
    }
    if (!walk() && system_root) {
      const std::filesystem::path folder(*system_root);
      candidates.add((folder / name).string());
      candidates.add((folder / "System32" / name).string());
      candidates.add((folder / "SysWOW64" / name).string());
      walk();
    }
    if (!icon) icon = registered_icon(programs, name);
    if (remember && path && (known == remembered.end() || !same_path(known->second, *path)))
      queue.emplace_back(name, *path);
    if (icon) result.push_back({name, std::move(*icon)});
  }
  if (!queue.empty()) remember_program_paths(programs.paths_file, queue, *programs.files);
  return result;
}

std::string app_icons_to_json_text(const std::vector<AppIcon>& icons) {
  std::size_t size = 2;
  for (const auto& icon : icons) size += icon.name.size() + icon.data_url.size() + 32;
  std::string text;
  text.reserve(size);
  text += '[';
  for (const auto& icon : icons) {
    if (text.size() > 1) text += ',';
    text += R"({"name":)";
    ortavo::json::append_quoted(text, icon.name);
    text += R"(,"dataUrl":)";
    ortavo::json::append_quoted(text, icon.data_url);
    text += '}';
  }
  text += ']';
  return text;
}

asio::awaitable<void> app_icons_command(ortavo::shell::Invocation invocation) {
  auto programs = invocation.state<Programs>("programs");
  if (!programs) {
    invocation.reject(std::move(programs.error()));
    co_return;
  }
  auto names = invocation.arg<std::vector<std::string>>("names");
  if (!names) {
    invocation.reject(std::move(names.error()));
    co_return;
  }
  auto remember = invocation.arg<bool>("remember");
  if (!remember) {
    invocation.reject(std::move(remember.error()));
    co_return;
  }
  std::shared_ptr<Programs> state = std::move(*programs);
  auto work = [state, names = std::move(*names), remember = *remember]() -> asio::awaitable<std::vector<AppIcon>> {
    co_return resolve_program_paths(*state, names, remember);
  };
  asio::any_io_executor executor = co_await asio::this_coro::executor;
  if (std::optional<asio::any_io_executor> pool = state->blocking ? state->blocking() : std::nullopt) executor = *pool;
  std::vector<AppIcon> icons;
  try {
    icons = co_await asio::co_spawn(executor, std::move(work), asio::use_awaitable);
  } catch (...) {
    // Work that ended without a result answers as if nothing was found.
    icons.clear();
  }
  invocation.resolve_text(app_icons_to_json_text(icons));
}

}  // namespace ortavo_app::programs
