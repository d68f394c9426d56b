// A tray on the fake shell: the menu and tray services, the icon "main" built as the set-up builds it, and the
// TrayState registered, with requests and the clock in the test's hands.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "commands.hpp"
#include "shell/fake_shell.hpp"
#include "shell/menu.hpp"
#include "shell/tray.hpp"
#include "tray/tray.hpp"

namespace tray_test {

namespace shell = ortavo::shell;
using namespace ortavo_app::tray;

struct FakeTray {
  std::shared_ptr<shell::FakeMenuService> menus = std::make_shared<shell::FakeMenuService>();
  std::shared_ptr<shell::FakeTrayService> trays = std::make_shared<shell::FakeTrayService>();
  std::shared_ptr<shell::FakeApplication> app;
  std::shared_ptr<shell::FakeTrayIcon> icon;
  std::shared_ptr<TrayState> tray;
  std::vector<std::function<void()>> requests;  // started, not yet run
  std::chrono::steady_clock::time_point clock{std::chrono::seconds(1000)};
  std::vector<std::uint8_t> png = std::vector<std::uint8_t>(8, 1);
  bool png_decodes = false;  // undecodable: the glyphs show, so each state has a picture of its own

  explicit FakeTray(std::vector<std::string> windows = {"main"}) {
    shell::AppBuilder builder;
    builder.add_service(menus);
    builder.add_service(trays);
    builder.command_handler = ortavo_app::commands::make_invoke_handler({});
    app = shell::FakeApplication::create({}, std::move(builder));
    for (const auto& label : windows) (void)app->build_window({.label = label, .visible = false});
    app->set_monitors({shell::Monitor{"screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0}});
    auto menu = build_tray_menu(*app, tray_model_default());
    shell::TrayIconOptions options;
    options.id = "main";
    options.menu = menu->menu;
    options.menu_on_left_click = false;
    attach_tray_handlers(options, *app, {});
    (void)trays->create_tray(std::move(options));
    icon = trays->icon("main");
    (void)icon->set_show_menu_on_right_click(false);
    const TrayImageDecoder decode = [this](std::span<const std::uint8_t>) -> std::optional<shell::TrayImage> {
      if (!png_decodes) return std::nullopt;
      return shell::TrayImage{32, 32, std::vector<std::uint8_t>(4096, 7)};
    };
    register_tray_state(*app, icon, menu->traffic_item, false, {png, decode});
    tray = app->state<TrayState>();
    tray->start_request = [this](std::function<void()> work) { requests.push_back(std::move(work)); };
    tray->now = [this] { return clock; };
    app->clear_log();
  }

  // The menu the icon carries now.
  std::shared_ptr<shell::FakeMenu> menu() const {
    return std::dynamic_pointer_cast<shell::FakeMenu>(icon->state().menu);
  }
  void set_model(TrayModel model) { tray->current_model = std::move(model); }
  void run_requests() {
    auto pending = std::move(requests);
    requests.clear();
    for (auto& request : pending) request();
  }
};

}  // namespace tray_test
