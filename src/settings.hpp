#pragma once
// The interface's settings record and its store, persisted as
// "ui-settings.json". The host knows eighteen keys; every other key is carried
// through unchanged (the legacy "contrast" excepted, which is dropped).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "ipc/command_error.hpp"
#include "platform/files.hpp"

namespace ortavo_app::settings {

inline constexpr std::string_view file_name = "ui-settings.json";

struct UiSettings {
  std::uint32_t version = 1;
  std::optional<std::string> theme;
  std::optional<std::string> locale;
  bool launch_at_login = false;
  bool connect_on_launch = false;
  bool notifications_enabled = true;
  std::optional<std::string> preferred_variant_id;
  std::optional<std::string> active_tab;
  double support_panel_width = 0.0;
  double support_panel_height = 0.0;
  double support_window_width = 0.0;
  double support_window_height = 0.0;
  bool inspector_visible = true;
  double inspector_width = 360.0;
  bool sidebar_collapsed = false;
  std::optional<std::string> account_access;
  std::optional<std::string> stillness;
  std::optional<bool> autostart_defaulted;
  ortavo::json::Value::object_t extra;  // every other key, in ascending byte order

  friend bool operator==(const UiSettings&, const UiSettings&) = default;
};

struct DecodeError {
  std::string message;
};

// A record from a parsed document: an object whose known keys each appear once
// with a value of their type; missing keys take their defaults.
std::expected<UiSettings, DecodeError> decode_settings(const ortavo::json::Document& document);
std::expected<UiSettings, DecodeError> decode_settings_text(std::string_view text);

// The whole record as an object (order does not matter to a map).
ortavo::json::Value settings_to_object(const UiSettings& record);
// The file's exact bytes: pretty, keys in the record's own order.
std::string settings_file_text(const UiSettings& record);
// The same order, compact: how the commands answer.
std::string settings_answer_text(const UiSettings& record);

class SettingsStore {
 public:
  SettingsStore(std::optional<std::filesystem::path> path, UiSettings record,
                ortavo::platform::files::Files& files = ortavo::platform::files::system_files())
      : path_(std::move(path)), files_(files), current_(std::move(record)) {}
  const std::optional<std::filesystem::path>& path() const { return path_; }

 private:
  friend UiSettings settings_snapshot(const SettingsStore& store);
  friend std::expected<void, ipc::ErrorPair> settings_save(SettingsStore& store, UiSettings record);

  std::optional<std::filesystem::path> path_;
  ortavo::platform::files::Files& files_;
  mutable std::mutex mutex_;  // held only to copy the record out or replace it
  UiSettings current_;
};

// Never fails: a missing, unreadable or malformed file gives the defaults.
std::shared_ptr<SettingsStore> settings_store_load(
    std::optional<std::filesystem::path> path,
    ortavo::platform::files::Files& files = ortavo::platform::files::system_files());
UiSettings settings_snapshot(const SettingsStore& store);
// Makes the record current, then writes the file; a failed write is journaled
// and answered with E_IO "settings.write", the record staying current.
std::expected<void, ipc::ErrorPair> settings_save(SettingsStore& store, UiSettings record);

// Command logic: the answers are the record's JSON text in file order.
std::string settings_get(const SettingsStore& store);
std::expected<std::string, ipc::ErrorPair> settings_set(SettingsStore& store,
                                                        const ortavo::json::Value::object_t& patch);

}  // namespace ortavo_app::settings
