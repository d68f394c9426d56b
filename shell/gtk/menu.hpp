// Native menus on GTK 3: a GtkMenu built from the shell's menu description. Widgets are touched on the main
// thread only; calls from other threads are carried there by the runner, which waits for them.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/menu.hpp"
#include "shell/tray.hpp"

namespace ortavo::shell::gtk {

// Runs work on the main thread and waits for it (the application's run_on_main_wait). An empty runner runs
// the work on the calling thread, which must then be the main thread.
using MainThreadRunner = std::function<Result<void>(std::function<void()>)>;
Result<void> run_on_main(const MainThreadRunner& runner, std::function<void()> work);

class GtkNativeMenu : public Menu {
 public:
  // Main thread only.
  static Result<std::shared_ptr<GtkNativeMenu>> build(const std::vector<MenuEntry>& entries, MainThreadRunner runner);
  ~GtkNativeMenu() override;

  Result<void> set_item_text(std::string_view id, std::string_view text) override;
  Result<void> set_item_enabled(std::string_view id, bool enabled) override;

  // Main thread only: the menu widget, and who hears that an item was chosen.
  GtkWidget* widget() const { return menu_; }
  void set_activation_handler(MenuEventHandler handler) { on_activate_ = std::move(handler); }
  // Chooses an item as a user would (main thread); false when there is no such plain item.
  bool activate(std::string_view id);

 private:
  explicit GtkNativeMenu(MainThreadRunner runner) : runner_(std::move(runner)) {}
  bool add_entries(GtkWidget* menu, const std::vector<MenuEntry>& entries);
  Result<GtkWidget*> item(std::string_view id) const;
  Result<void> change(std::string_view id, const std::function<void(GtkWidget*)>& apply);
  static void on_item_activated(GtkMenuItem* item, gpointer self);

  MainThreadRunner runner_;
  GtkWidget* menu_ = nullptr;
  std::map<std::string, GtkWidget*, std::less<>> items_;
  MenuEventHandler on_activate_;
};

class GtkMenuService : public MenuService {
 public:
  explicit GtkMenuService(MainThreadRunner runner = {}) : runner_(std::move(runner)) {}
  Result<void> start(Application& app) override;
  Result<std::shared_ptr<Menu>> create_menu(const std::vector<MenuEntry>& entries) override;

 private:
  MainThreadRunner runner_;
};

}  // namespace ortavo::shell::gtk
