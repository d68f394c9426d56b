// The tray icon on GTK 3: a GtkStatusIcon, shown by an XEmbed tray host (a system tray on the panel), where no
// StatusNotifierWatcher is on the session bus (shell/gtk/sni.hpp is used then). It opens
// its menu itself on the clicks it is told to, and reports every click with the icon's rectangle on screen.
// Whether a host shows it is learnt from the toolkit's embedding notices, never waited for.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/gtk/menu.hpp"
#include "shell/tray.hpp"

namespace ortavo::shell::gtk {

class GtkTrayIcon : public TrayIcon {
 public:
  // Main thread only; returns at once. With no tray host on the screen the icon is not shown from the start;
  // with one, it is pending until the host embeds it, and not shown when that takes longer than embed_wait.
  static Result<std::shared_ptr<GtkTrayIcon>> create(TrayIconOptions options, std::chrono::milliseconds embed_wait,
                                                     MainThreadRunner runner);
  ~GtkTrayIcon() override;

  const std::string& id() const override { return id_; }
  Result<void> set_icon(std::optional<TrayImage> image) override;
  Result<void> set_tooltip(std::optional<std::string> tooltip) override;
  Result<void> set_menu(std::shared_ptr<Menu> menu) override;
  Result<void> set_show_menu_on_left_click(bool show) override;
  Result<void> set_show_menu_on_right_click(bool show) override;
  Result<PhysicalRect> rect() override;
  Result<void> popup_menu() override;
  TrayPresence presence() const override { return presence_; }
  void on_presence_changed(TrayPresenceHandler handler) override;

  // Main thread only: the GTK object, for tests that look at what the tray host shows.
  GtkStatusIcon* status_icon() const { return icon_; }

 private:
  GtkTrayIcon(TrayIconOptions options, MainThreadRunner runner);
  std::optional<PhysicalRect> geometry() const;
  static gboolean on_button(GtkStatusIcon* icon, GdkEventButton* event, gpointer self);
  static void on_embedded(GObject* icon, GParamSpec*, gpointer self);
  static gboolean on_embed_timeout(gpointer self);
  // Main thread only.
  void set_presence(TrayPresence presence);

  std::string id_;
  MainThreadRunner runner_;
  // Main thread only from here on.
  GtkStatusIcon* icon_ = nullptr;
  std::shared_ptr<GtkNativeMenu> menu_;
  bool menu_on_left_click_ = true;
  bool menu_on_right_click_ = true;
  MenuEventHandler on_menu_event_;
  TrayIconEventHandler on_icon_event_;
  std::atomic<TrayPresence> presence_ = TrayPresence::pending;
  std::vector<TrayPresenceHandler> presence_handlers_;  // main thread only
  guint embed_timer_ = 0;
};

class GtkTrayService : public TrayService {
 public:
  explicit GtkTrayService(std::chrono::milliseconds embed_wait = std::chrono::milliseconds(2000),
                          MainThreadRunner runner = {})
      : embed_wait_(embed_wait), runner_(std::move(runner)) {}
  Result<void> start(Application& app) override;
  void stop() override;
  Result<std::shared_ptr<TrayIcon>> create_tray(TrayIconOptions options) override;
  std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) override;

 private:
  std::chrono::milliseconds embed_wait_;
  MainThreadRunner runner_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<TrayIcon>> icons_;
};

}  // namespace ortavo::shell::gtk
