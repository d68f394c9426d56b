// The tray as a user meets it, under a private display with trayer as the tray host: a right click opens the
// panel beside the icon, a second right click or Escape hides it, and a menu item reaches the main window's
// page as a "tray-command" event.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "async_runtime.hpp"
#include "commands.hpp"
#include "context.hpp"
#include "fixtures/brotli_fixture.hpp"
#include "fixtures/private_display.hpp"
#include "settings.hpp"
#include "setup.hpp"
#include "shell/gtk/menu.hpp"
#include "shell/gtk/shell.hpp"
#include "shell/gtk/tray.hpp"
#include "shell/gtk/window.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/scratch.hpp"
#include "tray/panel.hpp"
#include "tray/tray.hpp"
#include "window.hpp"
#include "window_events.hpp"

namespace {

namespace shell = ortavo::shell;
using namespace gui_test;
using nlohmann::json;

const auto* const display_environment = testing::AddGlobalTestEnvironment(new PrivateDisplay);

struct Reports {
  std::mutex mutex;
  std::map<std::string, json> by_key;
  bool has(const std::string& key) {
    std::lock_guard lock(mutex);
    return by_key.contains(key);
  }
};

// Polls from the driving thread; the main loop goes on meanwhile.
bool wait_for(const std::function<bool()>& done) { return test_support::eventually(done, 10s); }

// Main thread: the X window of one of the shell's windows; 0 before it is realized.
::Window x_window_of(shell::Window& window) {
  auto* native = dynamic_cast<shell::gtk::GtkShellWindow*>(&window);
  GtkWidget* toplevel =
      native && native->web_view() ? gtk_widget_get_toplevel(GTK_WIDGET(native->web_view())) : nullptr;
  GdkWindow* gdk = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
  return gdk ? gdk_x11_window_get_xid(gdk) : 0;
}

// The host's set-up on the real shell with trayer as the tray host and the fixture page in every window; the
// test's driver runs on a thread of its own while the main loop runs.
class TrayApp {
  // Declared first, so they outlive the application: the shell serves the pages from these, the host's tasks run
  // on the runtime.
  const std::vector<std::uint8_t> page_ = shell::fixtures::brotli_file(std::string(TRAY_FIXTURES) + "/tray-page.html");
  const std::vector<std::uint8_t> script_ = shell::fixtures::brotli_file(std::string(TRAY_FIXTURES) + "/tray-page.js");
  const shell::EmbeddedAsset assets_[2] = {{"/index.html", "text/html", page_},
                                           {"/tray-page.js", "text/javascript", script_}};
  test_support::ScratchFolder scratch_;
  ortavo_app::async_runtime::AsyncRuntime runtime_;

 public:
  TrayApp() : scratch_("ortavo-tray-gui"), runtime_{2, 1} {
    auto context = ortavo_app::context::generate_context(assets_);
    const auto folder = scratch_.path();
    runtime_.start();
    ortavo_app::setup::SetupInputs inputs{
        std::make_shared<ortavo_app::autostart::Autostart>(), ortavo_app::settings::settings_store_load(std::nullopt),
        false, ortavo::platform::process::fixed_environment({{"APPDATA", folder.string()}}), runtime_.executor()};
    ortavo_app::setup::SetupServices services;
    services.client_config = [folder] {
      auto config = ortavo::ipc::default_client_config();
      config.pipe_path = (folder / "no-engine").string();
      return config;
    };

    shell::AppBuilder builder;
    builder.add_service(std::make_shared<shell::gtk::GtkMenuService>());
    builder.add_service(std::make_shared<shell::gtk::GtkTrayService>(std::chrono::milliseconds(5000)));
    auto commands = ortavo_app::commands::make_invoke_handler({runtime_.executor(), {}});
    builder.command_handler = [commands, reports = reports](shell::Invocation& invocation) {
      if (invocation.command() != "report") return commands(invocation);
      std::lock_guard lock(reports->mutex);
      reports->by_key[invocation.arg<std::string>("key").value()] = invocation.json_arg("value").value();
      invocation.resolve(nullptr);
      return true;
    };
    builder.setup = [inputs, services](shell::Application& app) {
      ortavo_app::setup::setup_app(app, inputs, services);
    };
    auto slot = std::make_shared<std::weak_ptr<shell::Application>>();
    builder.window_event_handler = [slot](shell::Window& window, const shell::WindowEvent& event) {
      if (auto app = slot->lock()) ortavo_app::window::on_window_event(*app, window, event);
    };
    auto built = shell::gtk::build_application(std::move(builder), std::move(context.config));
    if (!built) {
      build_error = built.error().text;
      return;
    }
    app = *built;
    *slot = app;
  }

  std::shared_ptr<ortavo_app::tray::TrayState> tray() const { return app->state<ortavo_app::tray::TrayState>(); }

  // Waits for the icon and the main page; the icon's centre once the tray host has settled it.
  std::optional<std::pair<int, int>> icon_centre() {
    shell::PhysicalRect icon;
    const bool placed = wait_for([&] {
      if (!tray() || !reports->has("model-sent")) return false;
      auto rect = tray()->tray_icon->rect();
      if (!rect) return false;
      icon = *rect;
      return true;
    });
    if (!placed) return std::nullopt;
    // The tray host may still be settling its icons.
    std::this_thread::sleep_for(300ms);
    if (auto rect = tray()->tray_icon->rect()) icon = *rect;
    this->icon = icon;
    return std::pair{icon.x + static_cast<int>(icon.width / 2), icon.y + static_cast<int>(icon.height / 2)};
  }

  bool panel_visible() const {
    auto panel = app->window("tray-panel");
    auto visible = panel ? panel->is_visible() : shell::Result<bool>(false);
    return visible && *visible;
  }

  // Runs the driver beside the main loop; the loop's exit code.
  int run(const std::function<void()>& drive) {
    std::thread driver([&] {
      drive();
      (void)app->exit(0);
    });
    const int code = app->run(ortavo_app::window::on_run_event);
    driver.join();
    return code;
  }

  std::string build_error;
  std::shared_ptr<shell::Application> app;
  std::shared_ptr<Reports> reports = std::make_shared<Reports>();
  shell::PhysicalRect icon{};
};

TEST(TrayPanelGui, RightClickTogglesThePanelBesideTheIconAndTheMenuReachesTheMainWindow) {
  TrayHost host;
  ASSERT_TRUE(host.ready()) << "trayer did not take the tray selection";
  TrayApp tray_app;
  ASSERT_TRUE(tray_app.app) << tray_app.build_error;
  auto& app = tray_app.app;
  auto& reports = tray_app.reports;

  std::vector<std::string> failures;
  auto check = [&](bool ok, std::string what) {
    if (!ok) failures.push_back(std::move(what));
    return ok;
  };
  const int code = tray_app.run([&] {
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
      std::shared_ptr<shell::Menu> menu;
      {
        std::lock_guard lock(tray()->traffic_item_lock);
        menu = tray()->traffic_item->menu;
      }
      auto native = std::dynamic_pointer_cast<shell::gtk::GtkNativeMenu>(menu);
      check(native && native->activate("tray:loc:de"), "the favourite is not in the menu");
    });
    check(wait_for([&] { return reports->has("tray-command"); }), "the main window got no tray command");
  });

  EXPECT_EQ(code, 0);
  EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
  std::lock_guard lock(reports->mutex);
  EXPECT_FALSE(reports->by_key.contains("error")) << reports->by_key["error"];
  EXPECT_EQ(reports->by_key["tray-command"], (json{{"command", "location"}, {"locationId", "de"}}));
}

// The page reports a new height whenever its content changes (a fold opens or closes, a connection starts or
// ends): the window on screen takes each one, smaller as well as larger, and stays above the icon.
TEST(TrayPanelGui, ThePanelWindowTakesEveryHeightThePageReportsBothWays) {
  TrayHost host;
  ASSERT_TRUE(host.ready()) << "trayer did not take the tray selection";
  TrayApp tray_app;
  ASSERT_TRUE(tray_app.app) << tray_app.build_error;
  auto& app = tray_app.app;

  std::vector<std::string> failures;
  auto check = [&](bool ok, std::string what) {
    if (!ok) failures.push_back(std::move(what));
    return ok;
  };
  const int code = tray_app.run([&] {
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

  EXPECT_EQ(code, 0);
  EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
}

}  // namespace
