#pragma once
// The tray's native menu: built from the model, rebuilt only when its
// signature changes, and what a chosen item does. The host itself never
// connects, disconnects or changes location: those items become the event
// "tray-command" to the main window, whose interface decides.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/menu.hpp"
#include "shell/shell.hpp"
#include "tray/model.hpp"

namespace ortavo_app::tray {

inline constexpr std::string_view traffic_item_id = "tray:traffic";
inline constexpr std::string_view location_item_prefix = "tray:loc:";
inline constexpr std::string_view tray_command_event = "tray-command";
inline constexpr std::size_t menu_favorites = 5;
inline constexpr std::string_view no_menu_service_text = "no menu service";

// The items top to bottom, for the first five favourites.
std::vector<ortavo::shell::MenuEntry> tray_menu_entries(const TrayModel& model);

struct TrayMenu {
  std::shared_ptr<ortavo::shell::Menu> menu;
  ortavo::shell::MenuItemRef traffic_item;
};
// Through the application's menu service; the shell's error when any part cannot be made.
ortavo::shell::Result<TrayMenu> build_tray_menu(ortavo::shell::Application& app, const TrayModel& model);

// Identifies the menu's content: the labels, the four flags and the first
// five favourites' ids and labels. Every text is length-prefixed, so no
// content of a label or an id can make two different menus read alike.
std::string tray_menu_signature(const TrayModel& model);

// The payload of "tray-command": {"command"} and, for "location" only, "locationId".
struct TrayCommand {
  std::string command;
  std::optional<std::string> location_id;
};
ortavo::json::Value tray_command_json(const TrayCommand& command);
// To the window "main" only.
ortavo::shell::Result<void> emit_tray_command(ortavo::shell::Application& app, const TrayCommand& command);

// What a menu choice may do beyond the main window and the quit path.
struct TrayMenuActions {
  std::function<void()> open_website;  // the outcome is not looked at
};

// The menu's handler (main thread): ids compared byte for byte; unknown ones do nothing.
void on_tray_menu_event(ortavo::shell::Application& app, std::string_view id, const TrayMenuActions& actions);

}  // namespace ortavo_app::tray
