#include "tray/model.hpp"

#include <array>
#include <functional>

#include "context.hpp"

namespace ortavo_app::tray {

namespace json = ortavo::json;

namespace {

constexpr std::array<std::string_view, tray_icon_state_count> state_names = {"disconnected", "working", "protected",
                                                                             "degraded",     "failed",  "unreachable"};

std::string invalid_type(const json::Value& value, std::string_view expected) {
  return "invalid type: " + json::describe(value) + ", expected " + std::string(expected);
}

std::string in_field(std::string_view field, std::string message) { return std::string(field) + ": " + message; }

using Result = std::expected<void, std::string>;

Result text(const json::Value& value, std::string& out) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  out = value.get<std::string>();
  return {};
}

Result optional_text(const json::Value& value, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  std::string decoded;
  if (auto done = text(value, decoded); !done) return done;
  out = std::move(decoded);
  return {};
}

Result flag(const json::Value& value, bool& out) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  out = value.get<bool>();
  return {};
}

Result icon_state(const json::Value& value, TrayIconState& out) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a tray icon state"));
  const auto& name = value.get_ref<const std::string&>();
  auto state = tray_status_variant(name);
  if (!state) {
    std::string expected;
    for (auto candidate : state_names) expected += (expected.empty() ? "`" : ", `") + std::string(candidate) + "`";
    return std::unexpected("unknown variant `" + name + "`, expected one of " + expected);
  }
  out = *state;
  return {};
}

// One field of a record: its JSON name, whether an object must name it, and its decoder.
template <class Record>
struct Field {
  std::string_view name;
  bool required;
  std::function<Result(const json::Value&, Record&)> decode;
};

// An object by member names (unknown members ignored) or an array by position. `min_elements` is how many
// elements an array must have at least; `expecting` names the record in the errors.
template <class Record>
Result decode_record(const json::Value& value, const std::vector<Field<Record>>& fields, Record& record,
                     std::size_t min_elements, std::string_view expecting) {
  if (value.is_object()) {
    for (const auto& field : fields) {
      auto member = value.find(field.name);
      if (member == value.end()) {
        if (field.required) return std::unexpected("missing field `" + std::string(field.name) + "`");
        continue;
      }
      if (auto done = field.decode(*member, record); !done) return std::unexpected(in_field(field.name, done.error()));
    }
    return {};
  }
  if (value.is_array()) {
    if (value.size() < min_elements)
      return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected " + std::string(expecting) +
                             " with " + std::to_string(fields.size()) + " elements");
    if (value.size() > fields.size())
      return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    for (std::size_t i = 0; i < value.size(); ++i)
      if (auto done = fields[i].decode(value[i], record); !done)
        return std::unexpected(in_field(fields[i].name, done.error()));
    return {};
  }
  return std::unexpected(invalid_type(value, expecting));
}

template <class Record>
Field<Record> text_field(std::string_view name, std::string Record::*member, bool required = true) {
  return {name, required, [member](const json::Value& v, Record& r) { return text(v, r.*member); }};
}
template <class Record>
Field<Record> optional_field(std::string_view name, std::optional<std::string> Record::*member) {
  return {name, false, [member](const json::Value& v, Record& r) { return optional_text(v, r.*member); }};
}
template <class Record>
Field<Record> flag_field(std::string_view name, bool Record::*member, bool required = true) {
  return {name, required, [member](const json::Value& v, Record& r) { return flag(v, r.*member); }};
}

const std::vector<Field<TrayLocation>>& location_fields() {
  static const std::vector<Field<TrayLocation>> fields = {
      text_field("id", &TrayLocation::id),
      text_field("label", &TrayLocation::label),
      optional_field("countryCode", &TrayLocation::country_code),
      optional_field("latencyLabel", &TrayLocation::latency_label),
  };
  return fields;
}

const std::vector<Field<TrayPanelDetails>>& panel_fields() {
  using P = TrayPanelDetails;
  static const std::vector<Field<P>> fields = {
      text_field("statusLabel", &P::status_label),
      text_field("detailLabel", &P::detail_label),
      text_field("locationLabel", &P::location_label),
      text_field("settingsLabel", &P::settings_label),
      text_field("locationsLabel", &P::locations_label),
      text_field("hideLabel", &P::hide_label),
      text_field("unavailableLabel", &P::unavailable_label),
      text_field("emptyFavoritesLabel", &P::empty_favorites_label),
      optional_field("locationId", &P::location_id),
      optional_field("countryCode", &P::country_code),
      optional_field("downloadSpeed", &P::download_speed),
      optional_field("uploadSpeed", &P::upload_speed),
      text_field("theme", &P::theme),
      flag_field("reducedMotion", &P::reduced_motion),
  };
  return fields;
}

const std::vector<Field<TrayModel>>& model_fields() {
  using M = TrayModel;
  static const std::vector<Field<M>> fields = {
      {"icon", false, [](const json::Value& v, M& m) { return icon_state(v, m.icon); }},
      text_field("tooltip", &M::tooltip, false),
      text_field("trafficLabel", &M::traffic_label, false),
      flag_field("supportUnread", &M::support_unread, false),
      text_field("openLabel", &M::open_label, false),
      text_field("connectLabel", &M::connect_label, false),
      text_field("disconnectLabel", &M::disconnect_label, false),
      text_field("favoritesLabel", &M::favorites_label, false),
      text_field("updateLabel", &M::update_label, false),
      text_field("websiteLabel", &M::website_label, false),
      text_field("quitLabel", &M::quit_label, false),
      flag_field("canConnect", &M::can_connect, false),
      flag_field("canDisconnect", &M::can_disconnect, false),
      {"favorites", false,
       [](const json::Value& v, M& m) -> Result {
         auto decoded = tray_locations_decode(v);
         if (!decoded) return std::unexpected(decoded.error());
         m.favorites = std::move(*decoded);
         return {};
       }},
      flag_field("updateAvailable", &M::update_available, false),
      flag_field("canApplyUpdate", &M::can_apply_update, false),
      {"panel", false,
       [](const json::Value& v, M& m) -> Result {
         auto decoded = tray_panel_details_decode(v);
         if (!decoded) return std::unexpected(decoded.error());
         m.panel = std::move(*decoded);
         return {};
       }},
  };
  return fields;
}

void optional_member(json::RecordWriter& writer, std::string_view key, const std::optional<std::string>& value) {
  writer.field(key, value ? json::Value(*value) : json::Value(nullptr));
}

}  // namespace

std::string_view tray_icon_state_name(TrayIconState state) {
  const auto index = static_cast<std::size_t>(state);
  return index < state_names.size() ? state_names[index] : state_names.back();
}

std::optional<TrayIconState> tray_status_variant(std::string_view name) {
  for (std::size_t i = 0; i < state_names.size(); ++i)
    if (state_names[i] == name) return static_cast<TrayIconState>(i);
  return std::nullopt;
}

TrayModel tray_model_default() {
  TrayModel model;
  model.icon = TrayIconState::unreachable;
  model.tooltip = std::string(context::product_name);
  model.traffic_label = std::string(no_data_text);
  model.open_label = "Открыть Ortavo";
  model.connect_label = "Подключить";
  model.disconnect_label = "Отключить";
  model.favorites_label = "Избранные";
  model.update_label = "Доступно обновление";
  model.website_label = "Посетить сайт";
  model.quit_label = "Выход";
  return model;
}

std::expected<TrayModel, std::string> tray_model_decode(const json::Value& value) {
  TrayModel model = tray_model_default();
  // Every field may be left out of an array, so any length up to the field count will do.
  if (auto done = decode_record(value, model_fields(), model, 0, "struct TrayModel"); !done)
    return std::unexpected(done.error());
  return model;
}

std::expected<std::vector<TrayLocation>, std::string> tray_locations_decode(const json::Value& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<TrayLocation> locations;
  locations.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    TrayLocation location;
    if (auto done = decode_record(value[i], location_fields(), location, 2, "struct TrayLocation"); !done)
      return std::unexpected("[" + std::to_string(i) + "]: " + done.error());
    locations.push_back(std::move(location));
  }
  return locations;
}

std::expected<std::optional<TrayPanelDetails>, std::string> tray_panel_details_decode(const json::Value& value) {
  if (value.is_null()) return std::optional<TrayPanelDetails>{};
  TrayPanelDetails details;
  if (auto done = decode_record(value, panel_fields(), details, panel_fields().size(), "struct TrayPanelDetails");
      !done)
    return std::unexpected(done.error());
  return std::optional<TrayPanelDetails>(std::move(details));
}

void serialize_tray_favorites(std::string& out, const std::vector<TrayLocation>& favorites) {
  out += '[';
  for (std::size_t i = 0; i < favorites.size(); ++i) {
    const auto& location = favorites[i];
    json::RecordWriter writer;
    writer.field("id", location.id).field("label", location.label);
    // An absent member of a favourite is left out, not written as null.
    if (location.country_code) writer.field("countryCode", *location.country_code);
    if (location.latency_label) writer.field("latencyLabel", *location.latency_label);
    if (i > 0) out += ',';
    out += writer.finish();
  }
  out += ']';
}

void serialize_tray_panel_section(std::string& out, const std::optional<TrayPanelDetails>& panel) {
  if (!panel) {
    out += "null";
    return;
  }
  json::RecordWriter writer;
  writer.field("statusLabel", panel->status_label)
      .field("detailLabel", panel->detail_label)
      .field("locationLabel", panel->location_label)
      .field("settingsLabel", panel->settings_label)
      .field("locationsLabel", panel->locations_label)
      .field("hideLabel", panel->hide_label)
      .field("unavailableLabel", panel->unavailable_label)
      .field("emptyFavoritesLabel", panel->empty_favorites_label);
  optional_member(writer, "locationId", panel->location_id);
  optional_member(writer, "countryCode", panel->country_code);
  optional_member(writer, "downloadSpeed", panel->download_speed);
  optional_member(writer, "uploadSpeed", panel->upload_speed);
  writer.field("theme", panel->theme).field("reducedMotion", panel->reduced_motion);
  out += writer.finish();
}

std::string serialize_tray_panel_model(const TrayModel& model) {
  std::string favorites, panel;
  serialize_tray_favorites(favorites, model.favorites);
  serialize_tray_panel_section(panel, model.panel);
  json::RecordWriter writer;
  writer.field("icon", std::string(tray_icon_state_name(model.icon)))
      .field("tooltip", model.tooltip)
      .field("trafficLabel", model.traffic_label)
      .field("supportUnread", model.support_unread)
      .field("openLabel", model.open_label)
      .field("connectLabel", model.connect_label)
      .field("disconnectLabel", model.disconnect_label)
      .field("favoritesLabel", model.favorites_label)
      .field("updateLabel", model.update_label)
      .field("websiteLabel", model.website_label)
      .field("quitLabel", model.quit_label)
      .field("canConnect", model.can_connect)
      .field("canDisconnect", model.can_disconnect)
      .raw_field("favorites", favorites)
      .field("updateAvailable", model.update_available)
      .field("canApplyUpdate", model.can_apply_update)
      .raw_field("panel", panel);
  return writer.finish();
}

bool tray_panel_light(const TrayModel& model) { return model.panel && model.panel->theme == "light"; }

}  // namespace ortavo_app::tray
