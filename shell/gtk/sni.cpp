#include "shell/gtk/sni.hpp"
#include "shell/gtk/tray_parts.hpp"
#include "shell/gtk/tray_picture.hpp"

#include <unistd.h>

#include <atomic>
#include <functional>
#include <vector>

namespace ortavo::shell::gtk {
namespace {

constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* menu_interface = "com.canonical.dbusmenu";

constexpr const char* item_xml = R"xml(<node><interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewIcon"/><signal name="NewToolTip"/><signal name="NewTitle"/><signal name="NewStatus"><arg type="s"/></signal>
</interface></node>)xml";

constexpr const char* menu_xml = R"xml(<node><interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout"><arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="as" direction="in"/>
    <arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/></method>
  <method name="GetGroupProperties"><arg type="ai" direction="in"/><arg type="as" direction="in"/>
    <arg type="a(ia{sv})" direction="out"/></method>
  <method name="GetProperty"><arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="Event"><arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/>
    <arg type="u" direction="in"/></method>
  <method name="EventGroup"><arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/></method>
  <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
  <method name="AboutToShowGroup"><arg type="ai" direction="in"/><arg type="ai" direction="out"/>
    <arg type="ai" direction="out"/></method>
  <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
  <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
</interface></node>)xml";

GDBusInterfaceInfo* interface_info(const char* xml) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  GDBusInterfaceInfo* info = g_dbus_interface_info_ref(node->interfaces[0]);
  g_dbus_node_info_unref(node);
  return info;
}

// ARGB32 in network byte order, as the protocol wants it.
GVariant* pixmaps(const std::optional<TrayImage>& image) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  if (image) {
    const std::vector<std::uint8_t> argb = argb_from_tray_image(*image);
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", static_cast<gint32>(image->width), static_cast<gint32>(image->height),
                          bytes);
  }
  return g_variant_builder_end(&list);
}

// The menu's items in depth-first order: dbusmenu id n is the n-th item (0 is the root).
void collect(GtkWidget* menu, std::vector<GtkWidget*>& items) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* child = children; child; child = child->next) {
    auto* widget = GTK_WIDGET(child->data);
    items.push_back(widget);
    if (GtkWidget* nested = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) collect(nested, items);
  }
  g_list_free(children);
}

GVariant* item_properties(GtkWidget* widget) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  if (!widget) {
    g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&properties);
  }
  if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
    g_variant_builder_add(&properties, "{sv}", "type", g_variant_new_string("separator"));
    return g_variant_builder_end(&properties);
  }
  const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
  // dbusmenu reads underscores as mnemonics: doubled, a label shows as it is.
  std::string text;
  for (const char* c = label ? label : ""; *c; ++c) text += *c == '_' ? std::string("__") : std::string(1, *c);
  g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(text.c_str()));
  g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(gtk_widget_get_sensitive(widget)));
  if (gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)))
    g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
  return g_variant_builder_end(&properties);
}

GVariant* layout(GtkWidget* menu, const std::vector<GtkWidget*>& items, int id, GtkWidget* widget) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  GtkWidget* nested = widget ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)) : menu;
  if (nested) {
    GList* list = gtk_container_get_children(GTK_CONTAINER(nested));
    for (GList* child = list; child; child = child->next) {
      auto* item = GTK_WIDGET(child->data);
      const auto at = std::find(items.begin(), items.end(), item);
      g_variant_builder_add(&children, "v", layout(menu, items, static_cast<int>(at - items.begin()) + 1, item));
    }
    g_list_free(list);
  }
  return g_variant_new("(i@a{sv}av)", id, item_properties(widget), &children);
}

std::atomic<int> next_item_number{1};

}  // namespace

bool sni_watcher_present() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", std::string(sni_watcher_name).c_str()),
                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

SniTrayIcon::SniTrayIcon(TrayIconOptions options, MainThreadRunner runner)
    : id_(std::move(options.id)),
      item_id_(options.item_id.empty() ? id_ : std::move(options.item_id)),
      title_(options.title.empty() ? id_ : std::move(options.title)),
      runner_(std::move(runner)),
      image_(std::move(options.icon)),
      tooltip_(options.tooltip.value_or("")),
      menu_on_left_click_(options.menu_on_left_click),
      on_menu_event_(std::move(options.on_menu_event)),
      on_icon_event_(std::move(options.on_icon_event)) {}

Result<std::shared_ptr<SniTrayIcon>> SniTrayIcon::create(TrayIconOptions options, MainThreadRunner runner) {
  if (options.icon)
    if (auto valid = validate_tray_image(*options.icon); !valid) return std::unexpected(valid.error());
  auto menu = std::dynamic_pointer_cast<GtkNativeMenu>(options.menu);
  if (options.menu && !menu) return std::unexpected(ShellError{"the menu was not built by this shell"});
  std::shared_ptr<SniTrayIcon> tray(new SniTrayIcon(std::move(options), std::move(runner)));
  GError* error = nullptr;
  tray->bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!tray->bus_) {
    std::string text = error ? error->message : "no session bus";
    g_clear_error(&error);
    return std::unexpected(ShellError{std::move(text)});
  }
  static const GDBusInterfaceVTable item_vtable{on_item_call, on_item_property, nullptr, {}};
  static const GDBusInterfaceVTable menu_vtable{on_menu_call, on_menu_property, nullptr, {}};
  static GDBusInterfaceInfo* const item_info = interface_info(item_xml);
  static GDBusInterfaceInfo* const menu_info = interface_info(menu_xml);
  tray->item_registration_ = g_dbus_connection_register_object(tray->bus_, std::string(sni_item_path).c_str(),
                                                               item_info, &item_vtable, tray.get(), nullptr, &error);
  if (tray->item_registration_ != 0)
    tray->menu_registration_ = g_dbus_connection_register_object(tray->bus_, std::string(sni_menu_path).c_str(),
                                                                 menu_info, &menu_vtable, tray.get(), nullptr, &error);
  if (tray->menu_registration_ == 0) {
    std::string text = error ? error->message : "the tray item could not be exported";
    g_clear_error(&error);
    return std::unexpected(ShellError{std::move(text)});
  }
  if (menu) {
    menu->set_activation_handler(tray->on_menu_event_);
    tray->menu_ = std::move(menu);
    tray->watch_menu_items(tray->menu_->widget());
  }

  // A well-known name of the item's own, as the protocol asks; the bus daemon answers at once.
  tray->bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(next_item_number++);
  GVariant* owned = g_dbus_connection_call_sync(
      tray->bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", tray->bus_name_.c_str(), 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
  if (!owned) {
    std::string text = error ? error->message : "the tray item's name could not be taken";
    g_clear_error(&error);
    return std::unexpected(ShellError{std::move(text)});
  }
  g_variant_unref(owned);
  tray->register_with_watcher();
  // The watcher's owner going is the tray host going; a watcher that comes back knows nothing of the item.
  tray->watcher_watch_ = g_bus_watch_name_on_connection(
      tray->bus_, std::string(sni_watcher_name).c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        auto* item = static_cast<SniTrayIcon*>(self);
        if (item->presence_ == TrayPresence::shown) return;  // the watcher it registered with
        item->register_with_watcher();
        item->set_presence(TrayPresence::shown);
      },
      +[](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<SniTrayIcon*>(self)->set_presence(TrayPresence::not_shown);
      },
      tray.get(), nullptr);
  return tray;
}

void SniTrayIcon::register_with_watcher() {
  // Not waited for: the watcher may live in this very process, on this very thread.
  g_dbus_connection_call(bus_, std::string(sni_watcher_name).c_str(), "/StatusNotifierWatcher",
                         std::string(sni_watcher_name).c_str(), "RegisterStatusNotifierItem",
                         g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                         nullptr);
}

void SniTrayIcon::on_presence_changed(TrayPresenceHandler handler) {
  (void)run_on_main(runner_, [&] { presence_handlers_.push_back(std::move(handler)); });
}

void SniTrayIcon::set_presence(TrayPresence presence) {
  if (presence_.exchange(presence) == presence) return;
  auto handlers = presence_handlers_;  // a handler may add another
  for (const auto& handler : handlers) handler(presence);
}

SniTrayIcon::~SniTrayIcon() {
  if (!bus_) return;
  (void)run_on_main(runner_, [this] {
    if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
    if (item_registration_) g_dbus_connection_unregister_object(bus_, item_registration_);
    if (menu_registration_) g_dbus_connection_unregister_object(bus_, menu_registration_);
    if (menu_) unwatch_menu_items(menu_->widget());
    g_object_unref(bus_);
  });
}

void SniTrayIcon::emit(const char* path, const char* interface, const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(bus_, nullptr, path, interface, signal, parameters, nullptr);
}

void SniTrayIcon::menu_changed() {
  ++revision_;
  emit(std::string(sni_menu_path).c_str(), menu_interface, "LayoutUpdated", g_variant_new("(ui)", revision_, 0));
}

// An item's label or state changed (the traffic line, each second while connected): the host is told that item's
// properties, not that the layout changed, which would have it fetch the whole menu again.
void SniTrayIcon::item_changed(GtkWidget* item) {
  std::vector<GtkWidget*> items;
  if (menu_) collect(menu_->widget(), items);
  const auto at = std::find(items.begin(), items.end(), item);
  if (at == items.end()) return;
  GVariantBuilder updated;
  g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
  g_variant_builder_add(&updated, "(i@a{sv})", static_cast<gint32>(at - items.begin()) + 1, item_properties(item));
  emit(std::string(sni_menu_path).c_str(), menu_interface, "ItemsPropertiesUpdated",
       g_variant_new("(a(ia{sv})a(ias))", &updated, nullptr));
}

// The handlers sit on the items, not on the menu: a menu that outlives this item, or the one it replaces, must not
// call back into it.
void SniTrayIcon::unwatch_menu_items(GtkWidget* menu) {
  std::vector<GtkWidget*> items;
  collect(menu, items);
  for (GtkWidget* item : items) g_signal_handlers_disconnect_by_data(item, this);
}

void SniTrayIcon::watch_menu_items(GtkWidget* menu) {
  std::vector<GtkWidget*> items;
  collect(menu, items);
  auto changed = +[](GObject* item, GParamSpec*, gpointer self) {
    static_cast<SniTrayIcon*>(self)->item_changed(GTK_WIDGET(item));
  };
  for (GtkWidget* item : items) {
    g_signal_connect(item, "notify::label", G_CALLBACK(changed), this);
    g_signal_connect(item, "notify::sensitive", G_CALLBACK(changed), this);
  }
}

Result<void> SniTrayIcon::set_icon(std::optional<TrayImage> image) {
  if (image)
    if (auto valid = validate_tray_image(*image); !valid) return valid;
  return on_main_thread(runner_, [&]() -> Result<void> {
    image_ = std::move(image);
    emit(std::string(sni_item_path).c_str(), item_interface, "NewIcon", nullptr);
    return {};
  });
}

Result<void> SniTrayIcon::set_tooltip(std::optional<std::string> tooltip) {
  return on_main_thread(runner_, [&]() -> Result<void> {
    tooltip_ = tooltip.value_or("");
    emit(std::string(sni_item_path).c_str(), item_interface, "NewToolTip", nullptr);
    return {};
  });
}

Result<void> SniTrayIcon::set_menu(std::shared_ptr<Menu> menu) {
  auto checked = native_menu(menu);
  if (!checked) return std::unexpected(checked.error());
  auto native = std::move(*checked);
  return on_main_thread(runner_, [&]() -> Result<void> {
    if (menu_) unwatch_menu_items(menu_->widget());
    if (native) {
      native->set_activation_handler(on_menu_event_);
      watch_menu_items(native->widget());
    }
    menu_ = std::move(native);
    menu_changed();
    return {};
  });
}

Result<void> SniTrayIcon::set_show_menu_on_left_click(bool show) {
  return set_on_main_thread(runner_, menu_on_left_click_, show);
}

Result<void> SniTrayIcon::set_show_menu_on_right_click(bool show) {
  // Hosts decide what a right click does: they show the item's menu themselves (and seldom call ContextMenu),
  // and they take any menu path, "/NO_DBUSMENU" included, for a menu to fetch. So the menu cannot be kept from
  // a right click; it stays offered, and a ContextMenu that does come opens it too.
  if (!show) return std::unexpected(ShellError{std::string(sni_right_click_is_the_hosts_text)});
  return {};
}

Result<PhysicalRect> SniTrayIcon::rect() {
  return rect_on_main_thread(runner_, [&] { return last_point_; });
}

Result<void> SniTrayIcon::popup_menu() {
  return on_main_thread(runner_, [&]() -> Result<void> {
    if (!menu_) return std::unexpected(ShellError{std::string(tray_no_menu_text)});
    if (!last_point_) return std::unexpected(ShellError{std::string(tray_rect_unknown_text)});
    // The menu's bottom edge at the point the host last reported.
    popup_menu_above(*menu_, last_point_->x, last_point_->y);
    return {};
  });
}

void SniTrayIcon::click(MouseButton button, int x, int y) {
  // The cursor stands in for the icon's rectangle: the protocol does not tell where the icon is.
  last_point_ = PhysicalRect{x, y, 0, 0};
  TrayIconEvent event;
  event.button = button;
  event.state = ButtonState::up;
  event.x = x, event.y = y;
  event.rect = *last_point_;
  event.id = id_;
  if (click_opens_menu(button, menu_on_left_click_, true) && menu_) (void)popup_menu();
  // Copied first: the handler may drop the icon itself.
  if (auto handler = on_icon_event_) handler(event);
}

void SniTrayIcon::on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto* tray = static_cast<SniTrayIcon*>(self);
  const std::string_view name = method;
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (name == "Scroll") return;
  gint32 x = 0, y = 0;
  g_variant_get(parameters, "(ii)", &x, &y);
  if (name == "Activate")
    tray->click(MouseButton::left, x, y);
  else if (name == "SecondaryActivate")
    tray->click(MouseButton::middle, x, y);
  else if (name == "ContextMenu")
    tray->click(MouseButton::right, x, y);
}

GVariant* SniTrayIcon::on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar* property, GError**, gpointer self) {
  auto* tray = static_cast<SniTrayIcon*>(self);
  const std::string_view name = property;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(tray->item_id_.c_str());
  if (name == "Title") return g_variant_new_string(tray->title_.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "IconName") return g_variant_new_string("");
  if (name == "IconPixmap") return pixmaps(tray->image_);
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(std::string(sni_menu_path).c_str());
  if (name == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", pixmaps(std::nullopt), tray->tooltip_.c_str(), "");
  return nullptr;
}

void SniTrayIcon::on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  auto* tray = static_cast<SniTrayIcon*>(self);
  const std::string_view name = method;
  std::vector<GtkWidget*> items;
  GtkWidget* root = tray->menu_ ? tray->menu_->widget() : nullptr;
  if (root) collect(root, items);
  auto widget_of = [&](gint32 id) -> GtkWidget* {
    return id >= 1 && static_cast<std::size_t>(id) <= items.size() ? items[id - 1] : nullptr;
  };
  if (name == "GetLayout") {
    gint32 parent = 0;
    g_variant_get_child(parameters, 0, "i", &parent);
    GVariant* tree = root ? layout(root, items, parent, widget_of(parent))
                          : g_variant_new("(i@a{sv}av)", 0, item_properties(nullptr), nullptr);
    return g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", tray->revision_, tree));
  }
  if (name == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    g_variant_get(parameters, "(aias)", &ids, nullptr);
    GVariantBuilder found;
    g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id = 0;
    while (g_variant_iter_next(ids, "i", &id))
      if (id == 0 || widget_of(id)) g_variant_builder_add(&found, "(i@a{sv})", id, item_properties(widget_of(id)));
    g_variant_iter_free(ids);
    return g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &found));
  }
  if (name == "GetProperty") {
    gint32 id = 0;
    const gchar* key = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &key);
    GVariant* properties = item_properties(widget_of(id));
    GVariant* value = g_variant_lookup_value(properties, key, nullptr);
    g_variant_unref(g_variant_ref_sink(properties));
    if (!value)
      return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property");
    // The looked-up value is ours, not floating: the reply takes a reference of its own.
    GVariant* reply = g_variant_new("(v)", value);
    g_variant_unref(value);
    return g_dbus_method_invocation_return_value(invocation, reply);
  }
  if (name == "Event" || name == "EventGroup") {
    std::vector<std::pair<gint32, std::string>> events;
    if (name == "Event") {
      gint32 id = 0;
      const gchar* kind = nullptr;
      g_variant_get(parameters, "(i&svu)", &id, &kind, nullptr, nullptr);
      events.emplace_back(id, kind);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      GVariantIter* group = nullptr;
      g_variant_get(parameters, "(a(isvu))", &group);
      gint32 id = 0;
      const gchar* kind = nullptr;
      while (g_variant_iter_next(group, "(i&svu)", &id, &kind, nullptr, nullptr)) events.emplace_back(id, kind);
      g_variant_iter_free(group);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", nullptr));
    }
    // The chosen item goes through the menu itself, so the same handler hears it as from the GTK menu.
    for (const auto& [id, kind] : events)
      if (kind == "clicked")
        if (GtkWidget* widget = widget_of(id); widget && gtk_widget_get_sensitive(widget))
          gtk_menu_item_activate(GTK_MENU_ITEM(widget));
    return;
  }
  if (name == "AboutToShow") return g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  if (name == "AboutToShowGroup")
    return g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", nullptr, nullptr));
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "unknown method");
}

GVariant* SniTrayIcon::on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar* property, GError**, gpointer) {
  const std::string_view name = property;
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

}  // namespace ortavo::shell::gtk
