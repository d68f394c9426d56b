// The tray against real StatusNotifierItem hosts from Debian (gtk-sni-tray-standalone with the
// status-notifier-watcher it registers with, and xfce4-panel's status tray) on a private display, session bus
// and home. Such a host decides what a right click does: it shows the item's dbusmenu itself. So the panel is not
// offered there, and a right click with the pointer (xdotool) shows the tray menu, whose items work.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/sni.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/scratch.hpp"
#include "tray/glyphs.hpp"
#include "tray/tray.hpp"
#include "window.hpp"

// Last: they bring Xlib's macros.
#include "fixtures/tray_app.hpp"

#include "fixtures/private_bus.hpp"

namespace {

namespace shell = ortavo::shell;
using namespace gui_test;

const auto* const display_environment = testing::AddGlobalTestEnvironment(new PrivateDisplay);
const auto* const bus_environment = testing::AddGlobalTestEnvironment(new PrivateBus);

bool main_visible(shell::Application& app) {
  auto main = app.window(ortavo_app::window::main_label);
  auto visible = main ? main->is_visible() : shell::Result<bool>(false);
  return visible && *visible;
}

// The commonest colour of the opaque pixels of the picture the tray shows now, as 0xRRGGBB.
unsigned long main_colour(shell::Application& app, ortavo_app::tray::TrayState& tray) {
  // What the icon shows belongs to the main thread.
  const auto shown = app.on_main([&] { return tray.last_icon; })
                         .value_or(std::pair{ortavo_app::tray::TrayIconState::unreachable, false});
  const auto image =
      ortavo_app::tray::tray_icon_image(tray.tray_png, tray.decode_tray_image, shown.first, shown.second);
  std::map<unsigned long, int> counts;
  if (image)
    for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4)
      if (image->rgba[i + 3] == 255)
        ++counts[static_cast<unsigned long>(image->rgba[i]) << 16 |
                 static_cast<unsigned long>(image->rgba[i + 1]) << 8 | image->rgba[i + 2]];
  const auto commonest = std::ranges::max_element(counts, {}, [](const auto& entry) { return entry.second; });
  return commonest == counts.end() ? 0 : commonest->first;
}

// xfce4-panel with one panel along the bottom edge that holds only its status tray.
constexpr const char* xfce_panel_config = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty"><property name="plugin-1" type="string" value="systray"/></property>
</channel>
)xml";

// The folders a desktop program reads and writes, private to this process and to what its bus starts for it
// (xfce4-panel's settings daemon is started by the bus).
class PrivateHome : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    const auto home = scratch_.path();
    const auto panel = home / ".config" / "xfce4" / "xfconf" / "xfce-perchannel-xml";
    std::filesystem::create_directories(panel);
    std::ofstream(panel / "xfce4-panel.xml") << xfce_panel_config;
    const std::vector<std::pair<std::string, std::string>> folders = {{"HOME", home.string()},
                                                                      {"XDG_CONFIG_HOME", (home / ".config").string()},
                                                                      {"XDG_CACHE_HOME", (home / ".cache").string()},
                                                                      {"XDG_DATA_HOME", (home / ".local").string()}};
    GVariantBuilder environment;
    g_variant_builder_init(&environment, G_VARIANT_TYPE("a{ss}"));
    for (const auto& [name, value] : folders) {
      setenv(name.c_str(), value.c_str(), 1);
      g_variant_builder_add(&environment, "{ss}", name.c_str(), value.c_str());
    }
    GDBusConnection* bus = private_connection();
    ASSERT_TRUE(bus);
    GVariant* updated = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "UpdateActivationEnvironment",
        g_variant_new("(a{ss})", &environment), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    ASSERT_TRUE(updated) << "the bus did not take the private folders";
    g_variant_unref(updated);
  }

 private:
  test_support::ScratchFolder scratch_{"ortavo-sni-home"};
};
const auto* const home_environment = testing::AddGlobalTestEnvironment(new PrivateHome);

// A tray host from Debian, and the watcher it needs beside it (xfce4-panel's status tray is its own).
struct RealHost {
  std::string name;
  std::vector<std::string> host;
  std::vector<std::string> watcher;
};

void PrintTo(const RealHost& real, std::ostream* out) { *out << real.name; }

class TraySniHost : public testing::TestWithParam<RealHost> {};

INSTANTIATE_TEST_SUITE_P(Debian, TraySniHost,
                         testing::Values(RealHost{"gtk_sni_tray",
                                                  {"gtk-sni-tray-standalone", "--bottom", "--end"},
                                                  {"status-notifier-watcher"}},
                                         RealHost{"xfce4_panel", {"xfce4-panel"}, {}}),
                         [](const testing::TestParamInfo<RealHost>& info) { return info.param.name; });

TEST_P(TraySniHost, ARightClickShowsTheTrayMenuAndItsItemsWork) {
  const RealHost& real = GetParam();
  std::optional<Child> watcher;
  if (!real.watcher.empty()) watcher.emplace(real.watcher);
  Child host(real.host);
  ASSERT_TRUE(host.started()) << real.host[0] << " did not start";
  // A panel takes its time: it loads its plugins before the status tray takes the watcher's name.
  ASSERT_TRUE(test_support::eventually(shell::gtk::sni_watcher_present, 60s)) << "no watcher took its name";
  Input input;
  XRect bar{};
  ASSERT_TRUE(wait_for([&] {
    for (const auto& [id, window] : input.viewable_windows(host.pid()))
      if (window.width >= 640) bar = window;
    return bar.height > 0;
  })) << "the host's bar did not show";

  TrayApp tray_app;
  ASSERT_TRUE(tray_app.app) << tray_app.build_error;
  auto& app = tray_app.app;
  tray_app.run([&](const Check& check) {
    if (!check(tray_app.ready(), "the tray and the main page were not ready")) return;
    check(tray_app.tray()->panel_unavailable, "the panel is offered where the host owns the right click");
    // The icon is where the bar shows the picture's own colour.
    const unsigned long colour = main_colour(*app, *tray_app.tray());
    std::optional<XRect> icon;
    if (!check(wait_for([&] { return (icon = input.colour_box(bar, colour)).has_value(); }),
               "the host did not show the icon"))
      return;

    ortavo_app::window::hide_main_window(*app);
    if (!check(wait_for([&] { return !main_visible(*app); }), "the main window did not hide")) return;

    const auto before = input.viewable_windows();
    const std::string x = std::to_string(icon->x + icon->width / 2), y = std::to_string(icon->y + icon->height / 2);
    check(run_program({"xdotool", "mousemove", x, y, "click", "3"}) == 0, "xdotool could not click");
    // A window that was not there before, tall enough for the menu's eleven lines (a tooltip is one).
    const bool opened = wait_for([&] {
      return std::ranges::any_of(input.viewable_windows(), [&](const auto& window) {
        return !before.contains(window.first) && window.second.height >= 100;
      });
    });
    if (!check(opened, "a right click showed no menu")) return;
    // The menu's first item that can be chosen is the one that opens the main window.
    check(run_program({"xdotool", "key", "Down", "Return"}) == 0, "xdotool could not type");
    check(wait_for([&] { return main_visible(*app); }), "choosing the menu's first item did not open the main window");
    check(!app->window("tray-panel"), "a tray panel was made");
  });
}

// The watcher's owner leaving the bus is the tray host going: a main window hidden in the tray comes back, and
// from then on a close no longer hides it.
TEST(TraySniWatcher, WhenTheWatcherLeavesTheHiddenMainWindowComesBack) {
  Child watcher({"status-notifier-watcher"});
  ASSERT_TRUE(watcher.started()) << "status-notifier-watcher did not start";
  ASSERT_TRUE(wait_for(shell::gtk::sni_watcher_present)) << "the watcher did not take its name";
  TrayApp tray_app;
  ASSERT_TRUE(tray_app.app) << tray_app.build_error;
  auto& app = tray_app.app;

  tray_app.run([&](const Check& check) {
    if (!check(tray_app.ready(), "the tray and the main page were not ready")) return;
    ortavo_app::window::hide_main_window(*app);
    if (!check(wait_for([&] { return !main_visible(*app); }), "with the tray there, a close did not hide the window"))
      return;
    watcher.stop();
    check(wait_for([&] { return main_visible(*app); }), "the main window did not come back when the watcher left");
    ortavo_app::window::hide_main_window(*app);
    // Minimizing asks a window manager, and this display has none: the window stays on screen.
    check(main_visible(*app), "without a tray a close still hid the window");
  });
}

}  // namespace
