#include "shell/gtk/menu.hpp"

namespace ortavo::shell::gtk {

Result<void> run_on_main(const MainThreadRunner& runner, std::function<void()> work) {
  if (!runner) {
    work();
    return {};
  }
  return runner(std::move(work));
}

Result<std::shared_ptr<GtkNativeMenu>> GtkNativeMenu::build(const std::vector<MenuEntry>& entries,
                                                            MainThreadRunner runner) {
  if (auto valid = validate_menu(entries); !valid) return std::unexpected(valid.error());
  std::shared_ptr<GtkNativeMenu> built(new GtkNativeMenu(std::move(runner)));
  built->menu_ = gtk_menu_new();
  g_object_ref_sink(built->menu_);
  if (!built->add_entries(built->menu_, entries)) return std::unexpected(ShellError{"a menu item could not be made"});
  return built;
}

bool GtkNativeMenu::add_entries(GtkWidget* menu, const std::vector<MenuEntry>& entries) {
  for (const auto& entry : entries) {
    GtkWidget* widget = nullptr;
    switch (entry.kind) {
      case MenuEntry::Kind::separator: widget = gtk_separator_menu_item_new(); break;
      case MenuEntry::Kind::item:
        // Plain labels: an underscore in a text is shown, never taken as a mnemonic.
        widget = gtk_menu_item_new_with_label(entry.text.c_str());
        g_signal_connect(widget, "activate", G_CALLBACK(on_item_activated), this);
        break;
      case MenuEntry::Kind::submenu: {
        widget = gtk_menu_item_new_with_label(entry.text.c_str());
        GtkWidget* nested = gtk_menu_new();
        if (!add_entries(nested, entry.children)) return false;
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), nested);
        break;
      }
    }
    if (!widget) return false;
    if (entry.kind != MenuEntry::Kind::separator) {
      gtk_widget_set_sensitive(widget, entry.enabled);
      if (!entry.id.empty()) items_.emplace(entry.id, widget);
      g_object_set_data_full(G_OBJECT(widget), "ortavo-menu-id", g_strdup(entry.id.c_str()), g_free);
    }
    gtk_widget_show(widget);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  return true;
}

GtkNativeMenu::~GtkNativeMenu() {
  if (!menu_) return;
  // The widget is the main thread's: destroyed there, and once that returns no item signal can reach us.
  (void)run_on_main(runner_, [menu = menu_] {
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  });
}

void GtkNativeMenu::on_item_activated(GtkMenuItem* item, gpointer self) {
  auto* menu = static_cast<GtkNativeMenu*>(self);
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "ortavo-menu-id"));
  if (menu->on_activate_ && id) menu->on_activate_(id);
}

bool GtkNativeMenu::activate(std::string_view id) {
  const auto found = items_.find(id);
  if (found == items_.end() || gtk_menu_item_get_submenu(GTK_MENU_ITEM(found->second)) != nullptr) return false;
  gtk_menu_item_activate(GTK_MENU_ITEM(found->second));
  return true;
}

Result<GtkWidget*> GtkNativeMenu::item(std::string_view id) const {
  const auto found = items_.find(id);
  if (found == items_.end()) return std::unexpected(ShellError{std::string(menu_item_missing_text)});
  return found->second;
}

Result<void> GtkNativeMenu::change(std::string_view id, const std::function<void(GtkWidget*)>& apply) {
  Result<void> outcome;
  auto ran = run_on_main(runner_, [&] {
    auto widget = item(id);
    if (widget)
      apply(*widget);
    else
      outcome = std::unexpected(widget.error());
  });
  return ran ? outcome : ran;
}

Result<void> GtkNativeMenu::set_item_text(std::string_view id, std::string_view text) {
  return change(id,
                [&](GtkWidget* widget) { gtk_menu_item_set_label(GTK_MENU_ITEM(widget), std::string(text).c_str()); });
}

Result<void> GtkNativeMenu::set_item_enabled(std::string_view id, bool enabled) {
  return change(id, [&](GtkWidget* widget) { gtk_widget_set_sensitive(widget, enabled); });
}

Result<void> GtkMenuService::start(Application& app) {
  if (!runner_) runner_ = [&app](std::function<void()> work) { return app.run_on_main_wait(std::move(work)); };
  return {};
}

Result<std::shared_ptr<Menu>> GtkMenuService::create_menu(const std::vector<MenuEntry>& entries) {
  Result<std::shared_ptr<Menu>> outcome = std::unexpected(ShellError{"the menu was not built"});
  auto ran = run_on_main(runner_, [&] {
    auto built = GtkNativeMenu::build(entries, runner_);
    if (built)
      outcome = std::shared_ptr<Menu>(std::move(*built));
    else
      outcome = std::unexpected(built.error());
  });
  if (!ran) return std::unexpected(ran.error());
  return outcome;
}

}  // namespace ortavo::shell::gtk
