// The GTK tray icon on a private X display: made at once whether or not a tray host runs, it learns from the
// main loop whether trayer (an XEmbed tray host) shows it, also when the host comes or goes later; embedded,
// real pointer clicks reach the handler with the icon's rectangle, and the menu opens only on the clicks it is
// meant to.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/private_display.hpp"
#include "shell/gtk/menu.hpp"
#include "shell/gtk/tray.hpp"

// The icon is a GtkStatusIcon, deprecated in GTK 3 but the one way to an XEmbed tray host.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace {

using namespace std::chrono_literals;
using namespace ortavo::shell;

using namespace gui_test;
const auto* const display_environment = testing::AddGlobalTestEnvironment(new PrivateDisplay);

TrayImage solid_image() {
  TrayImage image{32, 32, {}};
  for (int i = 0; i < 32 * 32; ++i) image.rgba.insert(image.rgba.end(), {20, 170, 125, 255});
  return image;
}

void click(int button, int x, int y) {
  static Input input;
  input.click(button, x, y);
}

TEST(TrayIcon, WithoutATrayHostItIsKnownNotShownAtOnceAndShownWhenAHostComesAndGoes) {
  ASSERT_FALSE(tray_host_running());
  gtk::GtkTrayService service(60s);
  TrayIconOptions options;
  options.id = "main";
  options.icon = solid_image();
  const auto created = service.create_tray(options);
  ASSERT_TRUE(created.has_value()) << created.error().text;
  // Known without running the main loop at all: nothing holds the tray selection.
  EXPECT_EQ((*created)->presence(), TrayPresence::not_shown);
  EXPECT_EQ(service.tray_by_id("main"), *created);

  std::vector<TrayPresence> heard;
  (*created)->on_presence_changed([&](TrayPresence presence) { heard.push_back(presence); });
  {
    TrayHost host;
    ASSERT_TRUE(host.ready()) << "trayer did not take the tray selection";
    ASSERT_TRUE(run_until([&] { return (*created)->presence() == TrayPresence::shown; }));
  }
  ASSERT_TRUE(run_until([&] { return (*created)->presence() == TrayPresence::not_shown; }));
  EXPECT_EQ(heard, (std::vector<TrayPresence>{TrayPresence::shown, TrayPresence::not_shown}));
}

// GDK's complaints while the icon is embedded, counted.
class GdkCriticals {
 public:
  GdkCriticals()
      : id_(g_log_set_handler("Gdk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), count, &seen_)) {}
  ~GdkCriticals() { g_log_remove_handler("Gdk", id_); }
  const std::vector<std::string>& seen() const { return seen_; }

 private:
  static void count(const gchar*, GLogLevelFlags, const gchar* message, gpointer seen) {
    static_cast<std::vector<std::string>*>(seen)->emplace_back(message);
  }
  std::vector<std::string> seen_;
  guint id_;
};

TEST(TrayIcon, WithATrayHostTheIconIsMadeAtOnceAndShownLaterWithoutComplaints) {
  TrayHost host;
  ASSERT_TRUE(host.ready()) << "trayer did not take the tray selection";
  GdkCriticals criticals;
  gtk::GtkTrayService service(60s);
  TrayIconOptions options;
  options.id = "main";
  options.icon = solid_image();
  options.tooltip = "Ortavo";
  const auto created = service.create_tray(options);
  ASSERT_TRUE(created.has_value()) << created.error().text;
  // The embedding needs the host's answer, which only the main loop can bring: creating waited for none.
  EXPECT_EQ((*created)->presence(), TrayPresence::pending);
  std::vector<TrayPresence> heard;
  (*created)->on_presence_changed([&](TrayPresence presence) { heard.push_back(presence); });
  ASSERT_TRUE(run_until([&] { return (*created)->presence() == TrayPresence::shown; }));
  run_until([] { return false; }, 300ms);  // the host maps and lays the icon out meanwhile
  EXPECT_EQ(heard, (std::vector<TrayPresence>{TrayPresence::shown}));
  EXPECT_EQ(criticals.seen(), std::vector<std::string>{});
}

TEST(TrayIcon, EmbeddedByTheTrayHostItReportsClicksAndOpensTheMenuOnlyWhenAsked) {
  TrayHost host;
  ASSERT_TRUE(host.ready()) << "trayer did not take the tray selection";

  gtk::GtkMenuService menus;
  auto menu = menus.create_menu({
      MenuEntry::item("tray:traffic", "0 B", false),
      MenuEntry::separator(),
      MenuEntry::item("tray:open", "Open"),
      MenuEntry::submenu("tray:favorites", "Favourites", true, {MenuEntry::item("tray:loc:de:fra", "Frankfurt")}),
      MenuEntry::item("tray:quit", "Quit"),
  });
  ASSERT_TRUE(menu.has_value()) << menu.error().text;
  auto native = std::dynamic_pointer_cast<gtk::GtkNativeMenu>(*menu);

  std::vector<TrayIconEvent> events;
  std::vector<std::string> chosen;
  TrayIconOptions options;
  options.id = "main";
  options.icon = solid_image();
  options.tooltip = "Ortavo";
  options.menu = *menu;
  options.menu_on_left_click = false;
  options.on_icon_event = [&](const TrayIconEvent& event) { events.push_back(event); };
  options.on_menu_event = [&](std::string_view id) { chosen.emplace_back(id); };

  gtk::GtkTrayService service(5s);
  auto created = service.create_tray(options);
  ASSERT_TRUE(created.has_value()) << created.error().text;
  auto icon = std::dynamic_pointer_cast<gtk::GtkTrayIcon>(*created);
  ASSERT_TRUE(run_until([&] { return icon->presence() == TrayPresence::shown; }));
  EXPECT_TRUE(gtk_status_icon_is_embedded(icon->status_icon()));
  EXPECT_EQ(service.tray_by_id("main"), *created);
  EXPECT_FALSE(service.create_tray(options).has_value()) << "a second icon with the same id";

  // The tray host may still be laying its icons out: click once the place has settled.
  PhysicalRect rect;
  ASSERT_TRUE(run_until([&] {
    const auto before = icon->rect();
    run_until([] { return false; }, 150ms);
    const auto after = icon->rect();
    if (!before || !after || *before != *after) return false;
    rect = *after;
    return true;
  }));
  EXPECT_GT(rect.width, 0u);
  const int cx = rect.x + static_cast<int>(rect.width / 2), cy = rect.y + static_cast<int>(rect.height / 2);

  // Both clicks switched off for the menu: the right click reaches the handler, down then up, and no menu opens.
  ASSERT_TRUE(icon->set_show_menu_on_right_click(false).has_value());
  click(3, cx, cy);
  ASSERT_TRUE(run_until([&] { return events.size() >= 2; }));
  EXPECT_EQ(events[0].kind, TrayIconEvent::Kind::click);
  EXPECT_EQ(events[0].button, MouseButton::right);
  EXPECT_EQ(events[0].state, ButtonState::down);
  EXPECT_EQ(events[1].state, ButtonState::up);
  EXPECT_EQ(events[1].id, "main");
  EXPECT_EQ(events[1].rect, rect);
  EXPECT_NEAR(events[1].x, cx, 1);
  EXPECT_NEAR(events[1].y, cy, 1);
  run_until([] { return false; }, 100ms);
  EXPECT_FALSE(gtk_widget_get_visible(native->widget()));

  // A quick second left click is a double click.
  events.clear();
  click(1, cx, cy);
  click(1, cx, cy);
  ASSERT_TRUE(run_until([&] {
    return std::ranges::any_of(events, [](const auto& e) { return e.kind == TrayIconEvent::Kind::double_click; });
  }));
  EXPECT_TRUE(std::ranges::all_of(events, [](const auto& e) { return e.button == MouseButton::left; }));
  EXPECT_FALSE(gtk_widget_get_visible(native->widget()));

  // With the right-click menu back on, the same click opens it.
  ASSERT_TRUE(icon->set_show_menu_on_right_click(true).has_value());
  click(3, cx, cy);
  ASSERT_TRUE(run_until([&] { return gtk_widget_get_visible(native->widget()); }));
  gtk_menu_popdown(GTK_MENU(native->widget()));

  // Menu items: changed in place, and a choice reaches the menu handler by id.
  const MenuItemRef traffic{*menu, "tray:traffic"}, missing{*menu, "tray:none"};
  ASSERT_TRUE(traffic.set_text("1.2 MB").has_value());
  EXPECT_FALSE(missing.set_text("x").has_value());
  auto* first_item = GTK_MENU_ITEM(g_list_nth_data(gtk_container_get_children(GTK_CONTAINER(native->widget())), 0));
  EXPECT_STREQ(gtk_menu_item_get_label(first_item), "1.2 MB");
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(first_item)));
  EXPECT_TRUE(native->activate("tray:loc:de:fra"));
  EXPECT_TRUE(native->activate("tray:quit"));
  EXPECT_FALSE(native->activate("tray:favorites"));
  EXPECT_EQ(chosen, (std::vector<std::string>{"tray:loc:de:fra", "tray:quit"}));
  EXPECT_TRUE(icon->popup_menu().has_value());
  EXPECT_TRUE(gtk_widget_get_visible(native->widget()));
  gtk_menu_popdown(GTK_MENU(native->widget()));
}

}  // namespace

G_GNUC_END_IGNORE_DEPRECATIONS
