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
#include "tests/support/eventually.hpp"
#include "tests/support/scratch.hpp"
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

TEST(TrayPanelGui, RightClickTogglesThePanelBesideTheIconAndTheMenuReachesTheMainWindow) {
  TrayHost host;
  ASSERT_TRUE(host.ready()) << "trayer did not take the tray selection";

  const auto page = shell::fixtures::brotli_file(std::string(TRAY_FIXTURES) + "/tray-page.html");
  const auto script = shell::fixtures::brotli_file(std::string(TRAY_FIXTURES) + "/tray-page.js");
  const shell::EmbeddedAsset assets[] = {{"/index.html", "text/html", page},
                                         {"/tray-page.js", "text/javascript", script}};
  auto context = ortavo_app::context::generate_context(assets);

  const test_support::ScratchFolder scratch("ortavo-tray-gui");
  ASSERT_FALSE(scratch.path().empty());
  const auto folder = scratch.path();
  ortavo_app::async_runtime::AsyncRuntime runtime{2, 1};
  runtime.start();
  ortavo_app::setup::SetupInputs inputs{
      std::make_shared<ortavo_app::autostart::Autostart>(), ortavo_app::settings::settings_store_load(std::nullopt),
      false, ortavo::platform::process::fixed_environment({{"APPDATA", folder.string()}}), runtime.executor()};
  ortavo_app::setup::SetupServices services;
  services.client_config = [&] {
    auto config = ortavo::ipc::default_client_config();
    config.pipe_path = (folder / "no-engine").string();
    return config;
  };

  auto reports = std::make_shared<Reports>();
  shell::AppBuilder builder;
  builder.add_service(std::make_shared<shell::gtk::GtkMenuService>());
  builder.add_service(std::make_shared<shell::gtk::GtkTrayService>(std::chrono::milliseconds(5000)));
  auto commands = ortavo_app::commands::make_invoke_handler({runtime.executor(), {}});
  builder.command_handler = [commands, reports](shell::Invocation& invocation) {
    if (invocation.command() != "report") return commands(invocation);
    std::lock_guard lock(reports->mutex);
    reports->by_key[invocation.arg<std::string>("key").value()] = invocation.json_arg("value").value();
    invocation.resolve(nullptr);
    return true;
  };
  builder.setup = [inputs, services](shell::Application& app) { ortavo_app::setup::setup_app(app, inputs, services); };
  auto built = shell::gtk::build_application(std::move(builder), std::move(context.config));
  ASSERT_TRUE(built) << built.error().text;
  auto app = *built;

  std::vector<std::string> failures;
  auto check = [&](bool ok, std::string what) {
    if (!ok) failures.push_back(std::move(what));
    return ok;
  };
  std::thread driver([&] {
    Input input;
    auto tray = [&] { return app->state<ortavo_app::tray::TrayState>(); };
    shell::PhysicalRect icon;
    const bool placed = wait_for([&] {
      if (!tray() || !reports->has("model-sent")) return false;
      auto rect = tray()->tray_icon->rect();
      if (!rect) return false;
      icon = *rect;
      return true;
    });
    if (!check(placed, "the tray icon and the main page were not ready")) return (void)app->exit(2);
    // The tray host may still be settling its icons.
    std::this_thread::sleep_for(300ms);
    if (auto rect = tray()->tray_icon->rect()) icon = *rect;
    const int cx = icon.x + static_cast<int>(icon.width / 2), cy = icon.y + static_cast<int>(icon.height / 2);
    auto panel_visible = [&] {
      auto panel = app->window("tray-panel");
      auto visible = panel ? panel->is_visible() : shell::Result<bool>(false);
      return visible && *visible;
    };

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
    (void)app->exit(0);
  });
  const int code = app->run(ortavo_app::window::on_run_event);
  driver.join();

  EXPECT_EQ(code, 0);
  EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
  std::lock_guard lock(reports->mutex);
  EXPECT_FALSE(reports->by_key.contains("error")) << reports->by_key["error"];
  EXPECT_EQ(reports->by_key["tray-command"], (json{{"command", "location"}, {"locationId", "de"}}));
}

}  // namespace
