// The tray against a real StatusNotifierItem host from Debian (gtk-sni-tray-standalone, with the
// status-notifier-watcher it registers with) on a private display and session bus. Such a host decides what a
// right click does: it shows the item's dbusmenu itself. So the panel is not offered there, and a right click
// with the pointer (xdotool) shows the tray menu, whose items work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/gtk/sni.hpp"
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

// Every test has the watcher from Debian on the bus before the host's set-up (which runs with the loop) looks for
// one.
class TraySniHost : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(watcher.started()) << "status-notifier-watcher did not start";
    ASSERT_TRUE(wait_for(shell::gtk::sni_watcher_present)) << "the watcher did not take its name";
    ASSERT_TRUE(tray_app.app) << tray_app.build_error;
  }
  Child watcher{{"status-notifier-watcher"}};
  TrayApp tray_app;
};

TEST_F(TraySniHost, ARightClickOnARealHostShowsTheTrayMenuAndItsItemsWork) {
  Child host({"gtk-sni-tray-standalone", "--bottom", "--end"});
  ASSERT_TRUE(host.started()) << "gtk-sni-tray-standalone did not start";
  Input input;
  XRect bar{};
  ASSERT_TRUE(wait_for([&] {
    for (const auto& window : input.viewable_windows_of(host.pid()))
      if (window.width >= 640) bar = window;
    return bar.height > 0;
  })) << "the host's bar did not show";

  auto& app = tray_app.app;

  tray_app.run([&](const Check& check) {
    if (!check(tray_app.ready(), "the tray and the main page were not ready")) return;
    check(tray_app.tray()->panel_unavailable, "the panel is offered where the host owns the right click");
    // The bar holds the one icon at its end: square, as tall as the bar.
    const XRect icon{bar.x + bar.width - bar.height, bar.y, bar.height, bar.height};
    if (!check(wait_for([&] { return input.drawn(icon); }), "the host did not show the icon")) return;

    ortavo_app::window::hide_main_window(*app);
    if (!check(wait_for([&] { return !main_visible(*app); }), "the main window did not hide")) return;

    const std::string x = std::to_string(icon.x + icon.width / 2), y = std::to_string(icon.y + icon.height / 2);
    check(run_program({"xdotool", "mousemove", x, y, "click", "3"}) == 0, "xdotool could not click");
    XRect menu{};
    const bool opened = wait_for([&] {
      for (const auto& window : input.viewable_windows_of(host.pid()))
        if (window.y != bar.y && window.height >= 100) menu = window;
      return menu.height > 0;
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
TEST_F(TraySniHost, WhenTheWatcherLeavesTheHiddenMainWindowComesBack) {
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
