#pragma once
// A host on the fake shell for the window and command tests: the window
// "main" as the application context configures it, the run-event and
// window-event handlers and the command table wired as the start-up wires
// them, an optional tray icon, and a bridge whose queues the test reads.

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands.hpp"
#include "host_fixtures.hpp"
#include "ipc/bridge.hpp"
#include "ortavo-ipc/config.hpp"
#include "shell/fake_shell.hpp"
#include "shell/tray.hpp"
#include "system_proxy/manager.hpp"
#include "window.hpp"
#include "window_events.hpp"

namespace window_test {

namespace shell = ortavo::shell;
namespace ipc = ortavo_app::ipc;

inline shell::WindowConfig window_config(std::string label, double width, double height) {
  shell::WindowConfig config;
  config.label = std::move(label);
  config.url = "index.html";
  config.width = width;
  config.height = height;
  return config;
}

inline shell::WindowConfig main_config() {
  auto config = window_config("main", 430, 860);
  config.min_width = 360;
  config.min_height = 600;
  config.visible = false;
  config.decorations = false;
  return config;
}

inline shell::Monitor monitor(shell::PhysicalRect area, shell::PhysicalRect work_area, double scale = 1.0) {
  return shell::Monitor{.name = "monitor", .area = area, .work_area = work_area, .scale_factor = scale};
}

// A registered bridge without an engine: its subscription queue and the system proxy's wake signal are the
// test's to read.
struct TestBridge {
  std::shared_ptr<ortavo_app::system_proxy::WakeSignal> wake = std::make_shared<ortavo_app::system_proxy::WakeSignal>();
  std::shared_ptr<ortavo_app::system_proxy::SystemProxyManager> manager =
      std::make_shared<ortavo_app::system_proxy::SystemProxyManager>(std::nullopt, wake);
  ortavo::async::Receiver<ipc::SubscriptionCommand> subscriptions;
  std::shared_ptr<ipc::ServiceBridge> bridge;

  TestBridge() : TestBridge(ortavo::async::make_unbounded_channel<ipc::SubscriptionCommand>()) {}

  std::vector<ipc::SubscriptionCommand> queued() {
    std::vector<ipc::SubscriptionCommand> commands;
    for (;;) {
      auto [status, command] = subscriptions.try_receive();
      if (!command) return commands;
      commands.push_back(std::move(*command));
    }
  }

 private:
  explicit TestBridge(
      std::pair<ortavo::async::Sender<ipc::SubscriptionCommand>, ortavo::async::Receiver<ipc::SubscriptionCommand>>
          channel)
      : subscriptions(std::move(channel.second)),
        bridge(std::make_shared<ipc::ServiceBridge>(
            std::make_shared<ortavo::ipc::ServiceClient>(ortavo::ipc::default_client_config()),
            ortavo::ipc::LinkTaskHandle{}, std::move(channel.first), manager)) {}
};

struct HostOptions {
  bool tray = true;
  std::vector<shell::WindowConfig> windows = {main_config()};
  std::vector<shell::Monitor> monitors = {monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040})};
  std::function<bool()> webview2_present{};
};

class FakeHost {
 public:
  explicit FakeHost(HostOptions options = {}) {
    shell::AppConfig config;
    config.windows = options.windows;
    shell::AppBuilder builder;
    if (options.tray) {
      tray_service = std::make_shared<shell::FakeTrayService>();
      builder.add_service(tray_service);
    }
    builder.window_event_handler = [this](shell::Window& window, const shell::WindowEvent& event) {
      ortavo_app::window::on_window_event(*app, window, event);
    };
    builder.command_handler = ortavo_app::commands::make_invoke_handler(
        {.tasks = tasks.get_executor(), .webview2_present = std::move(options.webview2_present)});
    app = shell::FakeApplication::create(std::move(config), std::move(builder));
    app->set_monitors(std::move(options.monitors));
    app->run(
        [](shell::Application& app, const shell::RunEvent& event) { ortavo_app::window::on_run_event(app, event); });
    if (tray_service) {
      shell::TrayIconOptions icon;
      icon.id = "main";
      EXPECT_TRUE(tray_service->create_tray(std::move(icon)).has_value());
    }
    app->clear_log();
  }

  shell::FakeWindow& window(std::string_view label) {
    auto found = app->fake_window(label);
    EXPECT_NE(found, nullptr) << label;
    return *found;
  }
  shell::FakeWindow& main() { return window("main"); }

  TestBridge& register_bridge() {
    bridge.emplace();
    EXPECT_TRUE(app->manage(bridge->bridge));
    return *bridge;
  }

  // Runs the task commands spawned so far on a thread of their own, to their end.
  void run_tasks() {
    std::thread worker([this] { tasks.run(); });
    worker.join();
    tasks.restart();
  }

  asio::io_context tasks;
  std::shared_ptr<shell::FakeTrayService> tray_service;
  std::shared_ptr<shell::FakeApplication> app;
  std::optional<TestBridge> bridge;
};

inline std::optional<shell::Outcome> only_answer(const std::shared_ptr<shell::FakeAnswers>& answers) {
  if (answers->count() != 1) {
    ADD_FAILURE() << "expected one answer, got " << answers->count();
    return std::nullopt;
  }
  return answers->last();
}

// The rejection's JSON text, or "" when the call was not rejected.
inline std::string rejection(const std::shared_ptr<shell::FakeAnswers>& answers) {
  auto outcome = only_answer(answers);
  if (!outcome) return "";
  const auto* rejected = std::get_if<shell::Rejected>(&*outcome);
  return rejected ? rejected->error.dump() : "";
}

// The resolved value's JSON text (as the host wrote it, when it did), or "" when the call was not resolved with
// JSON.
inline std::string resolution(const std::shared_ptr<shell::FakeAnswers>& answers) {
  auto outcome = only_answer(answers);
  if (!outcome) return "";
  if (const auto* text = std::get_if<shell::ResolvedText>(&*outcome)) return text->json;
  const auto* resolved = std::get_if<shell::Resolved>(&*outcome);
  return resolved ? resolved->value.dump() : "";
}

inline bool logged(const std::vector<std::string>& log, std::string_view entry) {
  return std::ranges::find(log, entry) != log.end();
}

}  // namespace window_test
