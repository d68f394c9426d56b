#include "journal.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace ortavo_app::journal {

namespace {

using ortavo::filetime::FileTime;

constexpr std::array<std::string_view, 9> kind_names = {
    "connect_refused", "error", "service_link", "autostart", "quit", "outbox", "settings", "event_drop", "notify"};

constexpr std::array<std::string_view, 12> key_names = {"reason",  "source",  "code",        "message",
                                                        "link",    "attempt", "retry_in_ms", "op",
                                                        "enabled", "status",  "count",       "tunnel_up"};

template <typename Enum, std::size_t N>
std::optional<Enum> lookup(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t index = 0; index < N; ++index) {
    if (names[index] == text) return static_cast<Enum>(index);
  }
  return std::nullopt;
}

bool value_byte_allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == ':' || c == '_';
}

std::string strip_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

std::string diagnostic_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return ortavo::json::write_double(value);
}

struct ValueText {
  std::string operator()(std::string_view text) const { return std::string(text); }
  std::string operator()(bool flag) const { return flag ? "true" : "false"; }
  std::string operator()(std::int64_t number) const { return std::to_string(number); }
  std::string operator()(std::uint64_t number) const { return std::to_string(number); }
  std::string operator()(double number) const { return strip_quotes(diagnostic_double(number)); }
  std::string operator()(const trace::Diagnostic& diagnostic) const { return strip_quotes(diagnostic.text); }
};

ipc::ErrorPair invalid_params(std::string message) { return {"E_INVALID_PARAMS", std::move(message)}; }

}  // namespace

std::optional<JournalKind> journal_kind_parse(std::string_view text) { return lookup<JournalKind>(kind_names, text); }

std::string_view journal_kind_name(JournalKind kind) { return kind_names[static_cast<std::size_t>(kind)]; }

std::optional<JournalKey> journal_field_key_parse(std::string_view text) { return lookup<JournalKey>(key_names, text); }

std::string_view journal_field_key_name(JournalKey key) { return key_names[static_cast<std::size_t>(key)]; }

bool journal_value_allowed(std::string_view value) {
  if (value.empty() || value.size() > max_value_bytes) return false;
  for (char c : value) {
    if (!value_byte_allowed(c)) return false;
  }
  return true;
}

std::string journal_format_line(FileTime time, JournalKind kind, std::span<const JournalField> fields) {
  std::string line = ortavo::filetime::format_filetime_utc(time);
  line += ' ';
  line += journal_kind_name(kind);
  for (const JournalField& field : fields) {
    line += ' ';
    line += journal_field_key_name(field.key);
    line += '=';
    line += field.value;
  }
  return line;
}

void journal_append(Journal& journal, std::string_view line) {
  if (!journal.path_) return;
  const std::filesystem::path& path = *journal.path_;
  ortavo::platform::files::Files& files = journal.files_;
  std::lock_guard lock(journal.append_lock_);

  // Every failure below is dropped: the journal never stops its emitter.
  if (path.has_parent_path()) (void)files.make_folders(path.parent_path());
  std::string text(line);
  text += "\r\n";
  if (auto info = files.info(path); info && info->size + text.size() > size_ceiling) {
    std::string restart(restart_line);
    restart += "\r\n";
    (void)files.write(path, restart);
  }
  (void)files.append(path, text);
}

void JournalVisitor::record(const trace::Field& field) {
  std::string text = std::visit(ValueText{}, field.value);
  if (field.name == "event") {
    kind_ = journal_kind_parse(text);
    return;
  }
  const std::optional<JournalKey> key = journal_field_key_parse(field.name);
  if (!key || !journal_value_allowed(text)) return;
  fields_.push_back({*key, std::move(text)});
}

void journal_layer_on_event(Journal& journal, const ortavo::filetime::Clock& clock, const trace::Event& event) {
  if (event.target != target) return;
  JournalVisitor visitor;
  for (const trace::Field& field : event.fields) visitor.record(field);
  if (!visitor.kind()) return;
  journal_append(journal, journal_format_line(clock(), *visitor.kind(), visitor.fields()));
}

std::expected<void, ipc::ErrorPair> journal_write(Journal& journal, std::string_view event,
                                                  const ortavo::json::Value::object_t& fields,
                                                  const ortavo::filetime::Clock& clock) {
  const std::optional<JournalKind> kind = journal_kind_parse(event);
  if (!kind) return std::unexpected(invalid_params("journal.event.unknown"));

  std::vector<JournalField> accepted;
  // std::map iterates in ascending byte order of the keys, the order the line keeps.
  for (const auto& [name, value] : fields) {
    const std::optional<JournalKey> key = journal_field_key_parse(name);
    if (!key) return std::unexpected(invalid_params("journal.key.unknown"));
    std::string text;
    if (value.is_string()) {
      text = value.get<std::string>();
    } else if (value.is_boolean()) {
      text = value.get<bool>() ? "true" : "false";
    } else if (value.is_null()) {
      text = "none";
    } else if (value.is_number_unsigned()) {
      text = std::to_string(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
      text = std::to_string(value.get<std::int64_t>());
    } else if (value.is_number_float()) {
      text = ortavo::json::write_double(value.get<double>());
    } else {
      return std::unexpected(invalid_params("journal.value.shape:" + name));
    }
    if (!journal_value_allowed(text)) return std::unexpected(invalid_params("journal.value.token:" + name));
    accepted.push_back({*key, std::move(text)});
  }
  journal_append(journal, journal_format_line(clock(), *kind, accepted));
  return {};
}

void record(JournalKind kind, std::initializer_list<trace::Field> fields) {
  std::vector<trace::Field> all;
  all.reserve(fields.size() + 1);
  all.emplace_back("event", journal_kind_name(kind));
  all.insert(all.end(), fields.begin(), fields.end());
  trace::emit(trace::Event{target, trace::Level::info, all});
}

}  // namespace ortavo_app::journal
