// The tray icon as a StatusNotifierItem, against a watcher and a host of our own on a private session bus: the
// item registers, shows its picture and tooltip, turns the host's calls into clicks at the cursor, and
// publishes its menu over dbusmenu, whose events reach the menu handler.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <atomic>
#include <memory>
#include <thread>

#include "fixtures/private_bus.hpp"
#include "fixtures/private_display.hpp"
#include "shell/gtk/menu.hpp"
#include "shell/gtk/sni.hpp"
#include "shell/gtk/tray.hpp"

namespace {

using namespace gui_test;
using namespace ortavo::shell;

const auto* const display_environment = testing::AddGlobalTestEnvironment(new PrivateDisplay);
const auto* const bus_environment = testing::AddGlobalTestEnvironment(new PrivateBus);

// Takes the watcher's name on a connection of its own and records what registers.
class Watcher {
 public:
  Watcher() : bus_(private_connection()) {
    if (!bus_) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
          <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
        </interface></node>)xml",
        nullptr);
    static const GDBusInterfaceVTable vtable{
        +[](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer self) {
          const gchar* service = nullptr;
          g_variant_get(parameters, "(&s)", &service);
          static_cast<Watcher*>(self)->registered = service;
          static_cast<Watcher*>(self)->sender = sender;
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    g_dbus_node_info_unref(node);
    GVariant* owned =
        g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
  }
  // Closed at once, so the name leaves the bus with it, as when a watcher's process ends.
  ~Watcher() {
    if (!bus_) return;
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  std::string registered, sender;

 private:
  GDBusConnection* bus_;
};

// The host's side: calls from a thread and a connection of its own, while the main thread serves the item.
class Host {
 public:
  Host() : bus_(private_connection()) {}
  ~Host() {
    if (bus_) g_object_unref(bus_);
  }
  GVariant* call(const std::string& name, const char* path, const char* interface, const char* method,
                 GVariant* parameters) {
    return g_dbus_connection_call_sync(bus_, name.c_str(), path, interface, method, parameters, nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  }
  GVariant* property(const std::string& name, const char* key) {
    GVariant* reply = call(name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", key));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

 private:
  GDBusConnection* bus_;
};

// Runs the host's part on its own thread while the main loop serves the item.
void as_host(const std::function<void()>& work) {
  std::atomic<bool> done = false;
  std::thread host([&] {
    work();
    done = true;
  });
  run_until([&] { return done.load(); }, 20s);
  host.join();
}

TEST(TraySni, RegistersWithTheWatcherAndTurnsTheHostsCallsIntoClicksAndMenuChoices) {
  ASSERT_FALSE(gtk::sni_watcher_present());
  Watcher watcher;
  ASSERT_TRUE(gtk::sni_watcher_present()) << "the watcher did not take its name";

  gtk::GtkMenuService menus;
  auto menu = menus.create_menu(
      {MenuEntry::item("tray:traffic", "1_0 MB", false), MenuEntry::separator(),
       MenuEntry::submenu("tray:favorites", "Favourites", true, {MenuEntry::item("tray:loc:de", "Germany")}),
       MenuEntry::item("tray:quit", "Quit")});
  ASSERT_TRUE(menu) << menu.error().text;
  std::vector<TrayIconEvent> events;
  std::vector<std::string> chosen;
  TrayIconOptions options;
  options.id = "main";
  options.item_id = "com.example.tray";
  options.title = "Example";
  TrayImage image{1, 1, {10, 20, 30, 255}};
  options.icon = image;
  options.tooltip = "Ortavo";
  options.menu = *menu;
  options.menu_on_left_click = false;
  options.on_icon_event = [&](const TrayIconEvent& event) { events.push_back(event); };
  options.on_menu_event = [&](std::string_view id) { chosen.emplace_back(id); };

  gtk::GtkTrayService service(std::chrono::milliseconds(300));
  auto created = service.create_tray(options);
  ASSERT_TRUE(created) << created.error().text;
  auto item = std::dynamic_pointer_cast<gtk::SniTrayIcon>(*created);
  ASSERT_TRUE(item) << "a watcher is on the bus: the item, not the XEmbed icon";
  ASSERT_TRUE(run_until([&] { return !watcher.registered.empty(); }));
  EXPECT_EQ(watcher.registered, item->bus_name());
  // The host decides what a right click does: the item cannot keep its menu from it.
  const auto switched_off = (*created)->set_show_menu_on_right_click(false);
  EXPECT_FALSE(switched_off);
  ASSERT_TRUE((*created)->set_tooltip("Ortavo — on"));

  Host host;
  const std::string name = item->bus_name();
  std::string pixmap, tooltip, menu_path, layout, id, title;
  as_host([&] {
    for (auto [key, out] : {std::pair{"Id", &id}, std::pair{"Title", &title}})
      if (GVariant* value = host.property(name, key)) {
        *out = g_variant_get_string(value, nullptr);
        g_variant_unref(value);
      }
    if (GVariant* value = host.property(name, "IconPixmap")) {
      pixmap = g_variant_print(value, FALSE);
      g_variant_unref(value);
    }
    if (GVariant* value = host.property(name, "ToolTip")) {
      tooltip = g_variant_print(value, FALSE);
      g_variant_unref(value);
    }
    if (GVariant* value = host.property(name, "Menu")) {
      menu_path = g_variant_get_string(value, nullptr);
      g_variant_unref(value);
    }
    for (const char* method : {"ContextMenu", "Activate", "SecondaryActivate"})
      if (GVariant* reply = host.call(name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method,
                                      g_variant_new("(ii)", 1200, 780)))
        g_variant_unref(reply);
    if (GVariant* reply = host.call(name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                    g_variant_new("(iias)", 0, -1, nullptr))) {
      layout = g_variant_print(reply, FALSE);
      g_variant_unref(reply);
    }
    // Item 5 is "Quit" (1 traffic, 2 separator, 3 favourites, 4 Germany); the disabled traffic line stays silent.
    for (int id : {1, 4, 5})
      if (GVariant* reply = host.call(name, "/MenuBar", "com.canonical.dbusmenu", "Event",
                                      g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u)))
        g_variant_unref(reply);
  });
  run_until([&] { return chosen.size() >= 2; }, 2s);

  EXPECT_EQ(pixmap, "[(1, 1, [0xff, 0x0a, 0x14, 0x1e])]") << "ARGB in network order";
  EXPECT_NE(tooltip.find("'Ortavo — on'"), std::string::npos) << tooltip;
  EXPECT_EQ(id, "com.example.tray");
  EXPECT_EQ(title, "Example");
  EXPECT_EQ(menu_path, "/MenuBar") << "the menu stays offered, whatever was asked";
  auto* native = dynamic_cast<gtk::GtkNativeMenu*>(menu->get());
  EXPECT_TRUE(native && gtk_widget_get_visible(native->widget())) << "ContextMenu opens the menu at the cursor";
  if (native) gtk_menu_popdown(GTK_MENU(native->widget()));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].button, MouseButton::right);
  EXPECT_EQ(events[1].button, MouseButton::left);
  EXPECT_EQ(events[2].button, MouseButton::middle);
  for (const auto& event : events) {
    EXPECT_EQ(event.state, ButtonState::up);
    EXPECT_EQ(event.x, 1200);
    EXPECT_EQ(event.y, 780);
    EXPECT_EQ(event.rect, (PhysicalRect{1200, 780, 0, 0})) << "the cursor stands in for the icon";
  }
  EXPECT_NE(layout.find("'label': <'1__0 MB'>"), std::string::npos) << layout;
  EXPECT_NE(layout.find("'label': <'Germany'>"), std::string::npos) << layout;
  EXPECT_NE(layout.find("'type': <'separator'>"), std::string::npos) << layout;
  EXPECT_EQ(chosen, (std::vector<std::string>{"tray:loc:de", "tray:quit"}));

  // Asked to show it on a right click (the panel's fallback), the item agrees.
  EXPECT_TRUE((*created)->set_show_menu_on_right_click(true));
}

// What the host hears of menu changes: an item's new label or state as that item's properties alone, so that the
// traffic line changing each second does not have the host fetch the whole menu; a new menu as a new layout.
TEST(TraySni, TellsTheHostAnItemsNewLabelAsItsPropertiesAndANewMenuAsALayout) {
  ASSERT_TRUE(run_until([] { return !gtk::sni_watcher_present(); })) << "a watcher of an earlier test is still there";
  Watcher watcher;
  gtk::GtkMenuService menus;
  const auto entries = [](const char* traffic) {
    return std::vector<MenuEntry>{
        MenuEntry::item("tray:traffic", traffic, false), MenuEntry::separator(),
        MenuEntry::submenu("tray:favorites", "Favourites", true, {MenuEntry::item("tray:loc:de", "Germany")}),
        MenuEntry::item("tray:quit", "Quit")};
  };
  auto first = menus.create_menu(entries("1 MB"));
  ASSERT_TRUE(first) << first.error().text;
  TrayIconOptions options;
  options.id = "main";
  options.menu = *first;
  gtk::GtkTrayService service(std::chrono::milliseconds(300));
  auto created = service.create_tray(options);
  ASSERT_TRUE(created) << created.error().text;
  auto item = std::dynamic_pointer_cast<gtk::SniTrayIcon>(*created);
  ASSERT_TRUE(item);
  ASSERT_TRUE(run_until([&] { return watcher.registered == item->bus_name(); }));

  GDBusConnection* host = private_connection();
  ASSERT_TRUE(host);
  std::vector<std::string> heard;
  const guint subscription = g_dbus_connection_signal_subscribe(
      host, item->bus_name().c_str(), "com.canonical.dbusmenu", nullptr, "/MenuBar", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant* parameters,
          gpointer out) {
        gchar* printed = g_variant_print(parameters, FALSE);
        static_cast<std::vector<std::string>*>(out)->push_back(std::string(signal) + " " + printed);
        g_free(printed);
      },
      &heard, nullptr);
  // The subscription holds once the bus has it: a round trip on the same connection comes back after it.
  if (GVariant* pong = g_dbus_connection_call_sync(host, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr))
    g_variant_unref(pong);

  // Item 1 is the traffic line, item 4 the favourite in the submenu.
  ASSERT_TRUE((*first)->set_item_text("tray:traffic", "2 MB"));
  ASSERT_TRUE((*first)->set_item_enabled("tray:loc:de", false));
  ASSERT_TRUE(run_until([&] { return heard.size() >= 2; }, 5s));
  EXPECT_EQ(heard[0], "ItemsPropertiesUpdated ([(1, {'label': <'2 MB'>, 'enabled': <false>})], [])");
  EXPECT_EQ(heard[1], "ItemsPropertiesUpdated ([(4, {'label': <'Germany'>, 'enabled': <false>})], [])");

  // A new menu is a new layout; the one it replaced says nothing more, whatever happens to it.
  auto second = menus.create_menu(entries("3 MB"));
  ASSERT_TRUE(second) << second.error().text;
  ASSERT_TRUE((*created)->set_menu(*second));
  ASSERT_TRUE((*first)->set_item_text("tray:traffic", "old"));
  ASSERT_TRUE((*second)->set_item_text("tray:traffic", "4 MB"));
  ASSERT_TRUE(run_until([&] { return heard.size() >= 4; }, 5s));
  EXPECT_TRUE(heard[2].starts_with("LayoutUpdated (")) << heard[2];
  EXPECT_EQ(heard[3], "ItemsPropertiesUpdated ([(1, {'label': <'4 MB'>, 'enabled': <false>})], [])");
  run_until([] { return false; }, 200ms);
  EXPECT_EQ(heard.size(), 4u) << heard.back();

  g_dbus_connection_signal_unsubscribe(host, subscription);
  g_object_unref(host);
}

// The watcher's owner leaving the bus is the tray host going: the item is not shown from then on, and a watcher
// that comes back gets the item registered again and shows it.
TEST(TraySni, FollowsTheWatcherLeavingAndComingBack) {
  ASSERT_TRUE(run_until([] { return !gtk::sni_watcher_present(); })) << "a watcher of an earlier test is still there";
  auto watcher = std::make_unique<Watcher>();
  ASSERT_TRUE(gtk::sni_watcher_present());

  TrayIconOptions options;
  options.id = "main";
  gtk::GtkTrayService service(std::chrono::milliseconds(300));
  auto created = service.create_tray(options);
  ASSERT_TRUE(created) << created.error().text;
  auto item = std::dynamic_pointer_cast<gtk::SniTrayIcon>(*created);
  ASSERT_TRUE(item);
  ASSERT_TRUE(run_until([&] { return watcher->registered == item->bus_name(); }));
  EXPECT_EQ(item->presence(), TrayPresence::shown);
  std::vector<TrayPresence> changes;
  item->on_presence_changed([&](TrayPresence presence) { changes.push_back(presence); });

  watcher.reset();
  EXPECT_TRUE(run_until([&] { return item->presence() == TrayPresence::not_shown; }))
      << "the watcher's going went unseen";
  EXPECT_EQ(changes, std::vector<TrayPresence>{TrayPresence::not_shown});

  watcher = std::make_unique<Watcher>();
  EXPECT_TRUE(run_until([&] { return watcher->registered == item->bus_name(); }))
      << "the item did not register with the new watcher";
  EXPECT_TRUE(run_until([&] { return item->presence() == TrayPresence::shown; }));
  EXPECT_EQ(changes, (std::vector<TrayPresence>{TrayPresence::not_shown, TrayPresence::shown}));
}

}  // namespace
