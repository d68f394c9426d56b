#include "shell/gtk/tray.hpp"

#include "shell/gtk/sni.hpp"
#include "shell/gtk/tray_parts.hpp"
#include "shell/gtk/tray_picture.hpp"

#include <cmath>

#include <gdk/gdkx.h>

// GtkStatusIcon is deprecated in GTK 3 but is the one way to reach an XEmbed tray host from it.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace ortavo::shell::gtk {
namespace {

double scale_at(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_monitor_at_point(display, x, y) : nullptr;
  return monitor ? gdk_monitor_get_scale_factor(monitor) : 1.0;
}

// An XEmbed tray host owns the screen's tray selection. One question to the X server, answered at once: the
// host's embedding itself is only ever waited for by the main loop.
bool tray_host_on_screen(GtkStatusIcon* icon) {
  GdkScreen* screen = gtk_status_icon_get_screen(icon);
  GdkDisplay* display = screen ? gdk_screen_get_display(screen) : nullptr;
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display),
                            gdk_x11_get_xatom_by_name_for_display(display, selection.c_str())) != None;
}

}  // namespace

GtkTrayIcon::GtkTrayIcon(TrayIconOptions options, MainThreadRunner runner)
    : id_(std::move(options.id)),
      runner_(std::move(runner)),
      menu_on_left_click_(options.menu_on_left_click),
      menu_on_right_click_(options.menu_on_right_click),
      on_menu_event_(std::move(options.on_menu_event)),
      on_icon_event_(std::move(options.on_icon_event)) {}

Result<std::shared_ptr<GtkTrayIcon>> GtkTrayIcon::create(TrayIconOptions options, std::chrono::milliseconds embed_wait,
                                                         MainThreadRunner runner) {
  if (options.icon)
    if (auto valid = validate_tray_image(*options.icon); !valid) return std::unexpected(valid.error());
  auto menu = options.menu;
  auto image = options.icon;
  auto tooltip = options.tooltip;
  std::shared_ptr<GtkTrayIcon> tray(new GtkTrayIcon(std::move(options), std::move(runner)));
  tray->icon_ = gtk_status_icon_new();
  // No gtk_status_icon_set_name: on an icon already made it unrealizes and shows the tray plug again while the
  // tray host embeds it, and the host's map of the old plug then thaws updates GDK never froze (a Gdk-CRITICAL
  // at every start). The name is only a sorting hint for tray hosts.
  // The title names the icon's own X window: the product's name stays the main window's alone.
  gtk_status_icon_set_title(tray->icon_, tray->id_.c_str());
  // Straight on the main thread: no runner is needed, and a failure here fails the creation.
  if (image) {
    GdkPixbuf* pixbuf = pixbuf_from_tray_image(*image);
    gtk_status_icon_set_from_pixbuf(tray->icon_, pixbuf);
    if (pixbuf) g_object_unref(pixbuf);
  }
  if (tooltip) gtk_status_icon_set_tooltip_text(tray->icon_, tooltip->c_str());
  if (menu) {
    auto native = std::dynamic_pointer_cast<GtkNativeMenu>(menu);
    if (!native) return std::unexpected(ShellError{"the menu was not built by this shell"});
    native->set_activation_handler(tray->on_menu_event_);
    tray->menu_ = std::move(native);
  }
  g_signal_connect(tray->icon_, "button-press-event", G_CALLBACK(on_button), tray.get());
  g_signal_connect(tray->icon_, "button-release-event", G_CALLBACK(on_button), tray.get());
  // A host that starts later, or ends, shows or drops the icon then: the toolkit follows the tray selection.
  g_signal_connect(tray->icon_, "notify::embedded", G_CALLBACK(on_embedded), tray.get());
  gtk_status_icon_set_visible(tray->icon_, TRUE);
  if (gtk_status_icon_is_embedded(tray->icon_)) {
    tray->presence_ = TrayPresence::shown;
  } else if (tray_host_on_screen(tray->icon_)) {
    tray->embed_timer_ = g_timeout_add(static_cast<guint>(embed_wait.count()), on_embed_timeout, tray.get());
  } else {
    tray->presence_ = TrayPresence::not_shown;
  }
  return tray;
}

GtkTrayIcon::~GtkTrayIcon() {
  if (!icon_) return;
  (void)run_on_main(runner_, [icon = icon_, self = this, timer = embed_timer_] {
    if (timer != 0) g_source_remove(timer);
    g_signal_handlers_disconnect_by_data(icon, self);
    gtk_status_icon_set_visible(icon, FALSE);
    g_object_unref(icon);
  });
}

void GtkTrayIcon::on_presence_changed(TrayPresenceHandler handler) {
  (void)run_on_main(runner_, [&] { presence_handlers_.push_back(std::move(handler)); });
}

void GtkTrayIcon::set_presence(TrayPresence presence) {
  if (embed_timer_ != 0 && presence != TrayPresence::pending) {
    g_source_remove(embed_timer_);
    embed_timer_ = 0;
  }
  if (presence_.exchange(presence) == presence) return;
  auto handlers = presence_handlers_;  // a handler may add another
  for (const auto& handler : handlers) handler(presence);
}

void GtkTrayIcon::on_embedded(GObject*, GParamSpec*, gpointer self) {
  auto* tray = static_cast<GtkTrayIcon*>(self);
  tray->set_presence(gtk_status_icon_is_embedded(tray->icon_) ? TrayPresence::shown : TrayPresence::not_shown);
}

gboolean GtkTrayIcon::on_embed_timeout(gpointer self) {
  auto* tray = static_cast<GtkTrayIcon*>(self);
  tray->embed_timer_ = 0;
  // The host took the selection but never the icon: as good as no host, until it does.
  if (tray->presence_ == TrayPresence::pending) tray->set_presence(TrayPresence::not_shown);
  return G_SOURCE_REMOVE;
}

Result<void> GtkTrayIcon::set_icon(std::optional<TrayImage> image) {
  if (image)
    if (auto valid = validate_tray_image(*image); !valid) return valid;
  return on_main_thread(runner_, [&]() -> Result<void> {
    GdkPixbuf* pixbuf = image ? pixbuf_from_tray_image(*image) : nullptr;
    if (image && !pixbuf) return std::unexpected(ShellError{std::string(tray_image_invalid_text)});
    gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
    if (pixbuf) g_object_unref(pixbuf);
    return {};
  });
}

Result<void> GtkTrayIcon::set_tooltip(std::optional<std::string> tooltip) {
  return on_main_thread(runner_, [&]() -> Result<void> {
    if (tooltip)
      gtk_status_icon_set_tooltip_text(icon_, tooltip->c_str());
    else
      gtk_status_icon_set_has_tooltip(icon_, FALSE);
    return {};
  });
}

Result<void> GtkTrayIcon::set_menu(std::shared_ptr<Menu> menu) {
  auto checked = native_menu(menu);
  if (!checked) return std::unexpected(checked.error());
  auto native = std::move(*checked);
  return on_main_thread(runner_, [&]() -> Result<void> {
    if (native) native->set_activation_handler(on_menu_event_);
    menu_ = std::move(native);
    return {};
  });
}

Result<void> GtkTrayIcon::set_show_menu_on_left_click(bool show) {
  return set_on_main_thread(runner_, menu_on_left_click_, show);
}

Result<void> GtkTrayIcon::set_show_menu_on_right_click(bool show) {
  return set_on_main_thread(runner_, menu_on_right_click_, show);
}

std::optional<PhysicalRect> GtkTrayIcon::geometry() const {
  GdkRectangle area{};
  if (!gtk_status_icon_get_geometry(icon_, nullptr, &area, nullptr) || area.width <= 0 || area.height <= 0)
    return std::nullopt;
  // GDK gives application pixels; the host places windows in physical ones.
  const double scale = scale_at(area.x, area.y);
  return PhysicalRect{static_cast<std::int32_t>(std::lround(area.x * scale)),
                      static_cast<std::int32_t>(std::lround(area.y * scale)),
                      static_cast<std::uint32_t>(std::lround(area.width * scale)),
                      static_cast<std::uint32_t>(std::lround(area.height * scale))};
}

Result<PhysicalRect> GtkTrayIcon::rect() {
  return rect_on_main_thread(runner_, [&] { return geometry(); });
}

Result<void> GtkTrayIcon::popup_menu() {
  return on_main_thread(runner_, [&]() -> Result<void> {
    if (!menu_) return std::unexpected(ShellError{std::string(tray_no_menu_text)});
    GdkRectangle area{};
    if (!gtk_status_icon_get_geometry(icon_, nullptr, &area, nullptr) || area.width <= 0)
      return std::unexpected(ShellError{std::string(tray_rect_unknown_text)});
    // The menu's bottom edge at the icon's top-left corner.
    popup_menu_above(*menu_, area.x, area.y);
    return {};
  });
}

gboolean GtkTrayIcon::on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  auto* tray = static_cast<GtkTrayIcon*>(self);
  TrayIconEvent reported;
  switch (event->button) {
    case 1: reported.button = MouseButton::left; break;
    case 2: reported.button = MouseButton::middle; break;
    case 3: reported.button = MouseButton::right; break;
    default: return TRUE;
  }
  switch (event->type) {
    case GDK_BUTTON_PRESS: reported.state = ButtonState::down; break;
    case GDK_BUTTON_RELEASE: reported.state = ButtonState::up; break;
    case GDK_2BUTTON_PRESS: reported.kind = TrayIconEvent::Kind::double_click; break;
    default: return TRUE;
  }
  const double scale = scale_at(static_cast<int>(event->x_root), static_cast<int>(event->y_root));
  reported.x = event->x_root * scale;
  reported.y = event->y_root * scale;
  if (auto area = tray->geometry()) reported.rect = *area;
  reported.id = tray->id_;

  const bool opens_menu = reported.kind == TrayIconEvent::Kind::click && reported.state == ButtonState::up &&
                          click_opens_menu(reported.button, tray->menu_on_left_click_, tray->menu_on_right_click_);
  if (opens_menu && tray->menu_)
    gtk_menu_popup_at_pointer(GTK_MENU(tray->menu_->widget()), reinterpret_cast<GdkEvent*>(event));
  // Copied first: the handler may replace the icon's handlers or drop the icon itself.
  if (auto handler = tray->on_icon_event_) handler(reported);
  // Handled here: GtkStatusIcon's own activate and popup-menu signals stay silent.
  return TRUE;
}

Result<void> GtkTrayService::start(Application& app) {
  if (!runner_) runner_ = [&app](std::function<void()> work) { return app.run_on_main_wait(std::move(work)); };
  return {};
}

void GtkTrayService::stop() {
  std::vector<std::shared_ptr<TrayIcon>> released;
  {
    std::lock_guard lock(mutex_);
    released.swap(icons_);
  }
}

Result<std::shared_ptr<TrayIcon>> GtkTrayService::create_tray(TrayIconOptions options) {
  {
    std::lock_guard lock(mutex_);
    for (const auto& icon : icons_)
      if (icon->id() == options.id) return std::unexpected(ShellError{std::string(tray_id_taken_text)});
  }
  Result<std::shared_ptr<TrayIcon>> created = std::unexpected(ShellError{"the tray icon was not created"});
  auto ran = run_on_main(runner_, [&] {
    // A StatusNotifierItem where a watcher takes one; the XEmbed icon otherwise.
    if (sni_watcher_present()) {
      auto item = SniTrayIcon::create(std::move(options), runner_);
      created = item ? Result<std::shared_ptr<TrayIcon>>(*item) : std::unexpected(item.error());
    } else {
      auto icon = GtkTrayIcon::create(std::move(options), embed_wait_, runner_);
      created = icon ? Result<std::shared_ptr<TrayIcon>>(*icon) : std::unexpected(icon.error());
    }
  });
  if (!ran) return std::unexpected(ran.error());
  if (!created) return std::unexpected(created.error());
  std::lock_guard lock(mutex_);
  icons_.push_back(*created);
  return *created;
}

std::shared_ptr<TrayIcon> GtkTrayService::tray_by_id(std::string_view id) {
  std::lock_guard lock(mutex_);
  for (const auto& icon : icons_)
    if (icon->id() == id) return icon;
  return nullptr;
}

}  // namespace ortavo::shell::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
