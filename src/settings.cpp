#include "settings.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <variant>

#include "app_data.hpp"
#include "journal.hpp"

namespace ortavo_app::settings {

namespace {

using ortavo::json::Value;

using Member = std::variant<std::uint32_t UiSettings::*, std::optional<std::string> UiSettings::*, bool UiSettings::*,
                            double UiSettings::*, std::optional<bool> UiSettings::*>;

struct KnownKey {
  std::string_view key;
  Member member;
  bool omitted_when_absent = false;
};

// The file order. "theme" and the other optional texts of the first fifteen
// are written as null when absent; the last three only when present.
const std::array<KnownKey, 18> known_keys = {{
    {"version", &UiSettings::version},
    {"theme", &UiSettings::theme},
    {"locale", &UiSettings::locale},
    {"launchAtLogin", &UiSettings::launch_at_login},
    {"connectOnLaunch", &UiSettings::connect_on_launch},
    {"notificationsEnabled", &UiSettings::notifications_enabled},
    {"preferredVariantId", &UiSettings::preferred_variant_id},
    {"activeTab", &UiSettings::active_tab},
    {"supportPanelWidth", &UiSettings::support_panel_width},
    {"supportPanelHeight", &UiSettings::support_panel_height},
    {"supportWindowWidth", &UiSettings::support_window_width},
    {"supportWindowHeight", &UiSettings::support_window_height},
    {"inspectorVisible", &UiSettings::inspector_visible},
    {"inspectorWidth", &UiSettings::inspector_width},
    {"sidebarCollapsed", &UiSettings::sidebar_collapsed},
    {"accountAccess", &UiSettings::account_access, true},
    {"stillness", &UiSettings::stillness, true},
    {"autostartDefaulted", &UiSettings::autostart_defaulted, true},
}};

constexpr std::string_view legacy_contrast = "contrast";

bool is_known(const std::string& key) {
  for (const KnownKey& known : known_keys) {
    if (known.key == key) return true;
  }
  return false;
}

// What the file's reader can read back: no number that is not finite (JSON
// text has none, but a value built in memory can, and written out it would
// become null) and no nesting deeper than the reader's limit (`depth` counts
// the levels opened so far). Either would make the next load lose the whole
// record.
bool readable_back(const Value& value, std::size_t depth = 0) {
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_structured()) {
    if (depth == ortavo::json::default_max_depth) return false;
    for (const Value& element : value) {
      if (!readable_back(element, depth + 1)) return false;
    }
  }
  return true;
}

// Decodes one known key's value into the record; false when the type is wrong.
struct AssignValue {
  UiSettings& record;
  const Value& value;

  bool operator()(std::uint32_t UiSettings::*member) const {
    std::uint64_t number = 0;
    if (value.is_number_unsigned()) {
      number = value.get<std::uint64_t>();
    } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
      number = static_cast<std::uint64_t>(value.get<std::int64_t>());
    } else {
      return false;
    }
    if (number > std::numeric_limits<std::uint32_t>::max()) return false;
    record.*member = static_cast<std::uint32_t>(number);
    return true;
  }
  bool operator()(std::optional<std::string> UiSettings::*member) const {
    if (value.is_null()) {
      (record.*member).reset();
      return true;
    }
    if (!value.is_string()) return false;
    record.*member = value.get<std::string>();
    return true;
  }
  bool operator()(bool UiSettings::*member) const {
    if (!value.is_boolean()) return false;
    record.*member = value.get<bool>();
    return true;
  }
  bool operator()(double UiSettings::*member) const {
    if (!value.is_number()) return false;
    record.*member = value.get<double>();
    return true;
  }
  bool operator()(std::optional<bool> UiSettings::*member) const {
    if (value.is_null()) {
      (record.*member).reset();
      return true;
    }
    if (!value.is_boolean()) return false;
    record.*member = value.get<bool>();
    return true;
  }
};

// The known key's value, or nothing when it is left out of the record's text.
struct ReadValue {
  const UiSettings& record;
  bool omitted_when_absent;

  std::optional<Value> operator()(std::uint32_t UiSettings::*member) const { return Value(record.*member); }
  std::optional<Value> operator()(bool UiSettings::*member) const { return Value(record.*member); }
  std::optional<Value> operator()(double UiSettings::*member) const { return Value(record.*member); }
  template <typename T>
  std::optional<Value> operator()(std::optional<T> UiSettings::*member) const {
    const std::optional<T>& field = record.*member;
    if (field) return Value(*field);
    if (omitted_when_absent) return std::nullopt;
    return Value(nullptr);
  }
};

std::string record_text(const UiSettings& record, ortavo::json::Layout layout) {
  ortavo::json::RecordWriter writer(layout);
  for (const KnownKey& known : known_keys) {
    if (std::optional<Value> value = std::visit(ReadValue{record, known.omitted_when_absent}, known.member)) {
      writer.field(known.key, *value);
    }
  }
  for (const auto& [key, value] : record.extra) writer.field(key, value);
  return writer.finish();
}

ipc::ErrorPair invalid_params(std::string message) { return {"E_INVALID_PARAMS", std::move(message)}; }

}  // namespace

std::expected<UiSettings, DecodeError> decode_settings(const ortavo::json::Document& document) {
  const Value& object = document.value;
  if (!object.is_object()) return std::unexpected(DecodeError{"not an object"});
  UiSettings record;
  for (const KnownKey& known : known_keys) {
    if (ortavo::json::has_duplicate(document, "", known.key)) {
      return std::unexpected(DecodeError{"duplicate field `" + std::string(known.key) + "`"});
    }
    const auto found = object.find(known.key);
    if (found == object.end()) continue;
    if (!std::visit(AssignValue{record, *found}, known.member)) {
      return std::unexpected(DecodeError{"invalid value for `" + std::string(known.key) + "`"});
    }
  }
  for (const auto& [key, value] : object.items()) {
    if (!is_known(key)) record.extra.emplace(key, value);
  }
  if (!readable_back(object)) return std::unexpected(DecodeError{"not readable back"});
  record.extra.erase(std::string(legacy_contrast));
  return record;
}

std::expected<UiSettings, DecodeError> decode_settings_text(std::string_view text) {
  auto document = ortavo::json::parse(text);
  if (!document) return std::unexpected(DecodeError{document.error().message});
  return decode_settings(*document);
}

Value settings_to_object(const UiSettings& record) {
  Value object = Value::object();
  for (const KnownKey& known : known_keys) {
    if (std::optional<Value> value = std::visit(ReadValue{record, known.omitted_when_absent}, known.member)) {
      object[std::string(known.key)] = std::move(*value);
    }
  }
  for (const auto& [key, value] : record.extra) object[key] = value;
  return object;
}

std::string settings_file_text(const UiSettings& record) { return record_text(record, ortavo::json::Layout::pretty); }

std::string settings_answer_text(const UiSettings& record) {
  return record_text(record, ortavo::json::Layout::compact);
}

std::shared_ptr<SettingsStore> settings_store_load(std::optional<std::filesystem::path> path,
                                                   ortavo::platform::files::Files& files) {
  UiSettings record;
  if (path) {
    // The strict reader refuses bytes that are not UTF-8, like any other malformed file.
    if (auto text = files.read(*path)) {
      if (auto decoded = decode_settings_text(*text)) record = std::move(*decoded);
    }
  }
  return std::make_shared<SettingsStore>(std::move(path), std::move(record), files);
}

UiSettings settings_snapshot(const SettingsStore& store) {
  std::lock_guard lock(store.mutex_);
  return store.current_;
}

std::expected<void, ipc::ErrorPair> settings_save(SettingsStore& store, UiSettings record) {
  std::string bytes;
  try {
    bytes = settings_file_text(record);
  } catch (const std::exception&) {
    bytes = "{}";
  }
  {
    std::lock_guard lock(store.mutex_);
    store.current_ = std::move(record);
  }
  if (!store.path_) return {};
  if (!app_data::write_file_atomic(*store.path_, bytes, store.files_)) {
    journal::record(journal::JournalKind::settings, {{"code", "write_failed"}});
    return std::unexpected(ipc::ErrorPair{"E_IO", "settings.write"});
  }
  return {};
}

std::string settings_get(const SettingsStore& store) { return settings_answer_text(settings_snapshot(store)); }

std::expected<std::string, ipc::ErrorPair> settings_set(SettingsStore& store, const Value::object_t& patch) {
  const UiSettings snapshot = settings_snapshot(store);
  Value merged;
  try {
    merged = settings_to_object(snapshot);
  } catch (const std::exception&) {
    return std::unexpected(invalid_params("settings.encode"));
  }
  for (const auto& [key, value] : patch) {
    if (key == "version") return std::unexpected(invalid_params("settings.version.readonly"));
    merged[key] = value;
  }
  auto decoded = decode_settings(ortavo::json::Document{std::move(merged), {}});
  if (!decoded) return std::unexpected(invalid_params("settings.patch.shape"));
  UiSettings record = std::move(*decoded);
  std::string answer = settings_answer_text(record);
  if (auto saved = settings_save(store, std::move(record)); !saved) return std::unexpected(saved.error());
  return answer;
}

}  // namespace ortavo_app::settings
