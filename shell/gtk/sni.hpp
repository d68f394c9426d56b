// The tray icon as a StatusNotifierItem over D-Bus, for the desktops that show only those (KDE Plasma, GNOME
// with the AppIndicator extension, most Wayland sessions). The item registers with the
// org.kde.StatusNotifierWatcher on the session bus; the host's Activate, SecondaryActivate and ContextMenu
// calls become left, middle and right clicks at the cursor, which stands in for the icon's rectangle (the
// protocol gives none). The native menu is published over com.canonical.dbusmenu and always offered: the host,
// not the item, decides what a right click does, so the menu cannot be switched off for it.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/menu.hpp"
#include "shell/tray.hpp"

namespace ortavo::shell::gtk {

inline constexpr std::string_view sni_watcher_name = "org.kde.StatusNotifierWatcher";
inline constexpr std::string_view sni_item_path = "/StatusNotifierItem";
inline constexpr std::string_view sni_menu_path = "/MenuBar";
inline constexpr std::string_view sni_right_click_is_the_hosts_text =
    "the tray host decides what a right click on a StatusNotifierItem does";

// Whether a watcher owns its name on the session bus now (main thread or any; asks the bus daemon).
bool sni_watcher_present();

class SniTrayIcon : public TrayIcon {
 public:
  // Main thread only: exports the item and its menu and asks the watcher to take it (not waited for).
  static Result<std::shared_ptr<SniTrayIcon>> create(TrayIconOptions options, MainThreadRunner runner);
  ~SniTrayIcon() override;

  const std::string& id() const override { return id_; }
  Result<void> set_icon(std::optional<TrayImage> image) override;
  Result<void> set_tooltip(std::optional<std::string> tooltip) override;
  Result<void> set_menu(std::shared_ptr<Menu> menu) override;
  Result<void> set_show_menu_on_left_click(bool show) override;
  Result<void> set_show_menu_on_right_click(bool show) override;
  Result<PhysicalRect> rect() override;
  Result<void> popup_menu() override;
  // Shown while the watcher it registered with owns its name (one did when the item was made); not shown once
  // that owner leaves the bus, and shown again when a watcher comes back and the item has registered with it.
  TrayPresence presence() const override { return presence_; }
  void on_presence_changed(TrayPresenceHandler handler) override;

  // The bus name the item is registered under.
  const std::string& bus_name() const { return bus_name_; }

 private:
  SniTrayIcon(TrayIconOptions options, MainThreadRunner runner);
  void emit(const char* path, const char* interface, const char* signal, GVariant* parameters);
  void menu_changed();
  void item_changed(GtkWidget* item);
  void watch_menu_items(GtkWidget* menu);
  void unwatch_menu_items(GtkWidget* menu);
  void click(MouseButton button, int x, int y);
  void register_with_watcher();
  void set_presence(TrayPresence presence);  // main thread
  static void on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                    GError**, gpointer self);
  static void on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                    GError**, gpointer self);

  std::string id_, item_id_, title_;
  MainThreadRunner runner_;
  // Main thread only from here on.
  GDBusConnection* bus_ = nullptr;
  std::string bus_name_;
  guint item_registration_ = 0, menu_registration_ = 0, watcher_watch_ = 0;
  std::atomic<TrayPresence> presence_ = TrayPresence::shown;
  std::vector<TrayPresenceHandler> presence_handlers_;
  std::optional<TrayImage> image_;
  std::string tooltip_;
  std::shared_ptr<GtkNativeMenu> menu_;
  bool menu_on_left_click_ = true;
  std::optional<PhysicalRect> last_point_;
  guint revision_ = 1;
  MenuEventHandler on_menu_event_;
  TrayIconEventHandler on_icon_event_;
};

}  // namespace ortavo::shell::gtk
