// The tray as a user meets it, under a private display with trayer as the tray host: a right click opens the
// panel beside the icon, a second right click or Escape hides it, and a menu item reaches the main window's
// page as a "tray-command" event.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tray/panel.hpp"

// Last: it brings Xlib's macros.
#include "fixtures/tray_app.hpp"

namespace {

namespace shell = ortavo::shell;
using namespace gui_test;
using nlohmann::json;

const auto* const display_environment = testing::AddGlobalTestEnvironment(new PrivateDisplay);

// trayer is the tray host; the host's set-up runs with the loop, when the test runs it.
class TrayPanelGui : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.ready()) << "trayer did not take the tray selection";
    ASSERT_TRUE(tray_app.app) << tray_app.build_error;
  }
  TrayHost host;
  TrayApp tray_app;
};

TEST_F(TrayPanelGui, RightClickTogglesThePanelBesideTheIconAndTheMenuReachesTheMainWindow) {
  auto& app = tray_app.app;
  auto& reports = tray_app.reports;

  tray_app.run([&](const Check& check) {
    Input input;
    auto tray = [&] { return tray_app.tray(); };
    const auto centre = tray_app.icon_centre();
    if (!check(centre.has_value(), "the tray icon and the main page were not ready")) return;
    const auto [cx, cy] = *centre;
    const auto icon = tray_app.icon;
    auto panel_visible = [&] { return tray_app.panel_visible(); };

    input.click(3, cx, cy);
    if (check(wait_for(panel_visible), "a right click did not open the panel")) {
      auto panel = app->window("tray-panel");
      auto position = panel->outer_position();
      auto size = panel->outer_size();
      check(position && size, "the panel's place could not be read");
      if (position && size) {
        // trayer sits on the bottom edge: the panel stands above the icon, inside the screen.
        check(position->y + static_cast<std::int64_t>(size->height) <= icon.y,
              "the panel is not above the icon: panel at " + std::to_string(position->x) + "," +
                  std::to_string(position->y) + " size " + std::to_string(size->width) + "x" +
                  std::to_string(size->height) + ", icon at " + std::to_string(icon.x) + "," + std::to_string(icon.y));
        check(position->x >= 0 && position->x + static_cast<std::int64_t>(size->width) <= 1280,
              "the panel leaves the screen");
        check(std::abs(position->x + static_cast<std::int64_t>(size->width) / 2 - cx) <= 340,
              "the panel is not beside the icon");
      }
    }
    std::this_thread::sleep_for(200ms);
    input.click(3, cx, cy);
    check(wait_for([&] { return !panel_visible(); }), "a second right click did not hide the panel");

    std::this_thread::sleep_for(200ms);
    input.click(3, cx, cy);
    const bool reopened = wait_for(panel_visible);
    {
      std::lock_guard lock(tray()->panel_data_lock);
      const auto& data = tray()->panel;
      check(reopened, "a third right click did not open the panel again: shown " + std::to_string(data.shown) +
                          " sized " + std::to_string(data.sized) + " generation " + std::to_string(data.generation));
    }
    if (reopened) {
      std::this_thread::sleep_for(300ms);
      input.key(XK_Escape);
      check(wait_for([&] { return !panel_visible(); }), "Escape did not hide the panel");
    }

    // A menu choice as the user makes it.
    (void)app->on_main([&] {
      std::shared_ptr<shell::Menu> menu = tray()->traffic_item->menu;
      auto native = std::dynamic_pointer_cast<shell::gtk::GtkNativeMenu>(menu);
      check(native && native->activate("tray:loc:de"), "the favourite is not in the menu");
    });
    check(wait_for([&] { return reports->has("tray-command"); }), "the main window got no tray command");
  });
  std::lock_guard lock(reports->mutex);
  EXPECT_FALSE(reports->by_key.contains("error")) << reports->by_key["error"];
  EXPECT_EQ(reports->by_key["tray-command"], (json{{"command", "location"}, {"locationId", "de"}}));
}

// The page reports a new height whenever its content changes (a fold opens or closes, a connection starts or
// ends): the window on screen takes each one, smaller as well as larger, and stays above the icon.
TEST_F(TrayPanelGui, ThePanelWindowTakesEveryHeightThePageReportsBothWays) {
  auto& app = tray_app.app;

  tray_app.run([&](const Check& check) {
    Input input;
    const auto centre = tray_app.icon_centre();
    if (!check(centre.has_value(), "the tray icon and the main page were not ready")) return;
    input.click(3, centre->first, centre->second);
    if (!check(wait_for([&] { return tray_app.panel_visible() && tray_app.reports->has("panel-sized"); }),
               "a right click did not open the panel"))
      return;
    auto panel = app->window("tray-panel");
    const auto xid = app->on_main([&] { return x_window_of(*panel); });
    if (!check(xid && *xid != 0, "the panel has no X window")) return;

    for (const double height : {520.0, 250.0, 600.0, 180.0, 333.0}) {
      auto resized = ortavo_app::tray::panel::tray_panel_resize_to(*app, *tray_app.tray(), *panel, height);
      if (!check(resized.has_value(), "resize to " + std::to_string(height) + " failed")) continue;
      XRect seen{};
      const bool taken = wait_for([&] {
        seen = input.geometry(*xid);
        return seen.height == static_cast<int>(height);
      });
      check(taken, "asked for " + std::to_string(static_cast<int>(height)) + ", the window on screen is " +
                       std::to_string(seen.width) + "x" + std::to_string(seen.height));
      check(seen.width == 340, "the panel's width changed to " + std::to_string(seen.width));
      check(seen.y + seen.height <= tray_app.icon.y && seen.y >= 0,
            "at height " + std::to_string(static_cast<int>(height)) + " the panel runs from " + std::to_string(seen.y) +
                " to " + std::to_string(seen.y + seen.height) + ", the icon is at " + std::to_string(tray_app.icon.y));
    }
  });
}

// The XEmbed tray host ending (its socket closes): a main window hidden in the tray comes back, and from then on
// a close no longer hides it.
TEST_F(TrayPanelGui, WhenTheTrayHostEndsTheHiddenMainWindowComesBack) {
  auto& app = tray_app.app;
  auto main_visible = [&] {
    auto main = app->window(ortavo_app::window::main_label);
    auto visible = main ? main->is_visible() : shell::Result<bool>(false);
    return visible && *visible;
  };

  tray_app.run([&](const Check& check) {
    if (!check(tray_app.icon_centre().has_value(), "the tray icon and the main page were not ready")) return;
    ortavo_app::window::hide_main_window(*app);
    if (!check(wait_for([&] { return !main_visible(); }), "with the tray there, a close did not hide the window"))
      return;
    host.stop();
    check(wait_for(main_visible), "the main window did not come back when the tray host ended");
    ortavo_app::window::hide_main_window(*app);
    // Minimizing asks a window manager, and this display has none: the window stays on screen.
    check(main_visible(), "without a tray a close still hid the window");
  });
}

}  // namespace
