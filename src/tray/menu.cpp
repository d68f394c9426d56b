#include "tray/menu.hpp"

#include <algorithm>

#include "window.hpp"
#include "window_quit.hpp"

namespace ortavo_app::tray {

namespace shell = ortavo::shell;

namespace {

constexpr std::string_view unit_separator = "\x1f";

void length_prefixed(std::string& out, std::string_view text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

}  // namespace

std::vector<shell::MenuEntry> tray_menu_entries(const TrayModel& model) {
  using shell::MenuEntry;
  std::vector<MenuEntry> favorites;
  const std::size_t shown = std::min(model.favorites.size(), menu_favorites);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& location = model.favorites[i];
    favorites.push_back(MenuEntry::item(std::string(location_item_prefix) + location.id, location.label));
  }
  const bool any_favorite = !favorites.empty();
  std::vector<MenuEntry> entries = {
      MenuEntry::item(std::string(traffic_item_id), model.traffic_label, false),
      MenuEntry::separator(),
      MenuEntry::item("tray:open", model.open_label),
      MenuEntry::separator(),
      MenuEntry::item("tray:connect", model.connect_label, model.can_connect),
      MenuEntry::item("tray:disconnect", model.disconnect_label, model.can_disconnect),
      MenuEntry::submenu("tray:favorites", model.favorites_label, any_favorite, std::move(favorites)),
  };
  if (model.update_available)
    entries.push_back(MenuEntry::item("tray:update", model.update_label, model.can_apply_update));
  entries.push_back(MenuEntry::separator());
  entries.push_back(MenuEntry::item("tray:website", model.website_label));
  entries.push_back(MenuEntry::item("tray:quit", model.quit_label));
  return entries;
}

shell::Result<TrayMenu> build_tray_menu(shell::Application& app, const TrayModel& model) {
  auto menus = app.service<shell::MenuService>();
  if (!menus) return std::unexpected(shell::ShellError{std::string(no_menu_service_text)});
  auto menu = menus->create_menu(tray_menu_entries(model));
  if (!menu) return std::unexpected(menu.error());
  return TrayMenu{*menu, shell::MenuItemRef{*menu, std::string(traffic_item_id)}};
}

std::string tray_menu_signature(const TrayModel& model) {
  std::string signature;
  for (const std::string* label :
       {&model.open_label, &model.connect_label, &model.disconnect_label, &model.favorites_label, &model.update_label,
        &model.website_label, &model.quit_label}) {
    length_prefixed(signature, *label);
    signature += unit_separator;
  }
  for (bool flag : {model.can_connect, model.can_disconnect, model.update_available, model.can_apply_update})
    signature += flag ? '1' : '0';
  const std::size_t shown = std::min(model.favorites.size(), menu_favorites);
  for (std::size_t i = 0; i < shown; ++i) {
    signature += unit_separator;
    length_prefixed(signature, model.favorites[i].id);
    signature += '=';
    length_prefixed(signature, model.favorites[i].label);
  }
  return signature;
}

ortavo::json::Value tray_command_json(const TrayCommand& command) {
  ortavo::json::Value payload = {{"command", command.command}};
  // An absent location is left out, not written as null.
  if (command.location_id) payload["locationId"] = *command.location_id;
  return payload;
}

shell::Result<void> emit_tray_command(shell::Application& app, const TrayCommand& command) {
  return app.emit_to(window::main_label, tray_command_event, tray_command_json(command));
}

void on_tray_menu_event(shell::Application& app, std::string_view id, const TrayMenuActions& actions) {
  if (id == "tray:open") return window::reveal_main_window(app);
  if (id == "tray:quit") return window::request_quit(app);
  if (id == "tray:website") {
    if (actions.open_website) actions.open_website();
    return;
  }
  // Disabled items cannot be chosen, and the interface decides what a command may do: no flags are checked.
  if (id == "tray:connect") return (void)emit_tray_command(app, {"connect", std::nullopt});
  if (id == "tray:disconnect") return (void)emit_tray_command(app, {"disconnect", std::nullopt});
  if (id == "tray:update") return (void)emit_tray_command(app, {"update", std::nullopt});
  if (id.starts_with(location_item_prefix))
    return (void)emit_tray_command(app, {"location", std::string(id.substr(location_item_prefix.size()))});
}

}  // namespace ortavo_app::tray
