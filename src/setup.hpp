#pragma once
// The interface process's set-up hook: run once on the main thread when the
// event loop is ready, it starts everything that lives beside the windows
// (the notice agent, the tray icon, the service client with its channels, the
// system-proxy manager, the bridge with its two tasks, the replacement
// watcher, launch at login) and last reveals the main window unless the
// process was started minimized. It never fails: a part that cannot be
// started is left out and the interface goes on without it.

#include <asio/any_io_executor.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "app_data.hpp"
#include "autostart.hpp"
#include "ortavo-ipc/config.hpp"
#include "settings.hpp"
#include "shell/shell.hpp"
#include "shell/tray.hpp"

namespace ortavo_app::setup {

inline constexpr std::string_view notice_agent_lock_name = "notice-agent.lock";
inline constexpr std::string_view lease_file_name = "system-proxy-lease-v1.json";
inline constexpr std::string_view tray_id = "main";
inline constexpr std::size_t client_event_capacity = 512;

// True only when "notice-agent.lock" exists in the data folder and another
// process holds its lock. Never creates the file.
bool notice_agent_running(const app_data::Environment& environment);

// The hook's inputs from the start-up.
struct SetupInputs {
  std::shared_ptr<autostart::Autostart> autostart;
  std::shared_ptr<settings::SettingsStore> settings;
  bool started_minimized = false;
  app_data::Environment environment;
  asio::any_io_executor runtime;  // the multi-threaded async runtime
};

// What the hook starts outside this process or asks of the operating system;
// tests replace them. An absent function is a part that is not there.
struct SetupServices {
  std::function<bool()> notice_agent_running;
  // Starts this executable with the single argument "--notice-agent", not waited for.
  std::function<void()> start_notice_agent;
  // The 32 x 32 RGBA PNG tray image built into the executable, and its decoder.
  std::span<const std::uint8_t> tray_png;
  std::function<std::optional<ortavo::shell::TrayImage>(std::span<const std::uint8_t>)> decode_tray_image;
  // The client's configuration before its version is set (tests shorten its durations).
  std::function<ortavo::ipc::ClientConfig()> client_config = ortavo::ipc::default_client_config;
  // Starts the "exe-replaced" watcher.
  std::function<void(std::shared_ptr<ortavo::shell::Application>)> start_replacement_watcher;
};

// The configuration the service client runs with: the defaults with the
// application's version as the client version.
ortavo::ipc::ClientConfig service_client_config(const SetupServices& services);

void setup_app(ortavo::shell::Application& app, const SetupInputs& inputs, const SetupServices& services);

}  // namespace ortavo_app::setup
