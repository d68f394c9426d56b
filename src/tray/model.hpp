#pragma once
// The tray model: everything the tray shows (icon state, tooltip, menu texts
// and flags, favourites, the panel's details). The main window's interface
// composes it and sends it whole; until then the host shows the default
// model with its Russian texts. Decoding is strict about kinds of values and
// lenient about unknown members; writing is compact, in field order.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace ortavo_app::tray {

enum class TrayIconState : std::uint8_t { disconnected, working, protected_, degraded, failed, unreachable };
inline constexpr std::size_t tray_icon_state_count = 6;

// "disconnected", "working", "protected", "degraded", "failed", "unreachable".
std::string_view tray_icon_state_name(TrayIconState state);
// The state with exactly this name (case matters).
std::optional<TrayIconState> tray_status_variant(std::string_view name);

struct TrayLocation {
  std::string id;
  std::string label;
  std::optional<std::string> country_code{};
  std::optional<std::string> latency_label{};
  friend bool operator==(const TrayLocation&, const TrayLocation&) = default;
};

struct TrayPanelDetails {
  std::string status_label;
  std::string detail_label;
  std::string location_label;
  std::string settings_label;
  std::string locations_label;
  std::string hide_label;
  std::string unavailable_label;
  std::string empty_favorites_label;
  std::optional<std::string> location_id;
  std::optional<std::string> country_code;
  std::optional<std::string> download_speed;
  std::optional<std::string> upload_speed;
  std::string theme;  // only "light" exactly is light
  bool reduced_motion = false;
  friend bool operator==(const TrayPanelDetails&, const TrayPanelDetails&) = default;
};

struct TrayModel {
  TrayIconState icon = TrayIconState::unreachable;
  std::string tooltip;
  std::string traffic_label;
  bool support_unread = false;
  std::string open_label;
  std::string connect_label;
  std::string disconnect_label;
  std::string favorites_label;
  std::string update_label;
  std::string website_label;
  std::string quit_label;
  bool can_connect = false;
  bool can_disconnect = false;
  std::vector<TrayLocation> favorites;  // no limit here; the menu and the panel use the first five
  bool update_available = false;
  bool can_apply_update = false;
  std::optional<TrayPanelDetails> panel;
  friend bool operator==(const TrayModel&, const TrayModel&) = default;
};

inline constexpr std::string_view no_data_text = "Нет данных";

TrayModel tray_model_default();

// A JSON object by member name or an array by position; whatever is not
// given takes the default model's value. The error names the member and what
// was expected there.
std::expected<TrayModel, std::string> tray_model_decode(const ortavo::json::Value& value);
std::expected<std::vector<TrayLocation>, std::string> tray_locations_decode(const ortavo::json::Value& value);
// Null gives no details; the details have no defaults of their own.
std::expected<std::optional<TrayPanelDetails>, std::string> tray_panel_details_decode(const ortavo::json::Value& value);

// Compact JSON, members in field order: the answer of tray_panel_get_model
// and the payload of "tray-panel-model".
std::string serialize_tray_panel_model(const TrayModel& model);
void serialize_tray_favorites(std::string& out, const std::vector<TrayLocation>& favorites);
void serialize_tray_panel_section(std::string& out, const std::optional<TrayPanelDetails>& panel);

// Whether the panel is drawn light: only a panel section whose theme is "light".
bool tray_panel_light(const TrayModel& model);

}  // namespace ortavo_app::tray
