#include "setup.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/strand.hpp>

#include <chrono>
#include <string>
#include <system_error>
#include <utility>

#include "context.hpp"
#include "ipc/bridge.hpp"
#include "journal.hpp"
#include "ortavo-ipc/client.hpp"
#include "system_proxy/manager.hpp"
#include "system_proxy/task.hpp"
#include "window.hpp"

namespace ortavo_app::setup {

namespace shell = ortavo::shell;
namespace client = ortavo::ipc;

namespace {

// --- stand-ins for the parts that join later -----------------------------------------------------------------
// Each keeps its place in the order below; its module replaces the body.

// The tray's glyphs: twelve drawings (six icon states, each with and without the badge) drawn once to fill
// their cache. No glyphs are drawn yet.
void fill_tray_glyph_cache() {}

// The tray menu for the default model. The menu arrives with the tray; until then the icon has none.
std::shared_ptr<shell::Menu> build_default_tray_menu() { return nullptr; }

// The tray's managed state, registered only when the icon exists. It joins with the tray menu and panel;
// until then nothing is registered, so the service-link task leaves the tray alone.
void register_tray_state(shell::Application& app, const std::shared_ptr<shell::TrayIcon>& icon,
                         bool panel_unavailable) {
  (void)app;
  (void)icon;
  (void)panel_unavailable;
}

// Launch at login is turned on at every start until it has once succeeded. It joins with launch at login; until
// then neither the Run key nor the settings are touched.
void default_launch_at_login(const SetupInputs& inputs) { (void)inputs; }

// -------------------------------------------------------------------------------------------------------------

std::optional<shell::TrayImage> tray_image(const SetupServices& services) {
  if (services.tray_png.empty() || !services.decode_tray_image) return std::nullopt;
  auto image = services.decode_tray_image(services.tray_png);
  // An image the tray cannot show leaves the icon without a picture.
  if (!image || !shell::validate_tray_image(*image)) return std::nullopt;
  return image;
}

std::shared_ptr<shell::TrayIcon> create_tray_icon(shell::Application& app, const SetupServices& services,
                                                  std::shared_ptr<shell::Menu> menu) {
  auto tray = app.service<shell::TrayService>();
  if (!tray) return nullptr;
  shell::TrayIconOptions options;
  options.id = std::string(tray_id);
  options.icon = tray_image(services);
  options.tooltip = std::string(context::product_name);
  options.menu = std::move(menu);
  options.menu_on_left_click = false;
  auto created = tray->create_tray(std::move(options));
  return created ? *created : nullptr;
}

void show_main_window(shell::Application& app, bool started_minimized) {
  if (!started_minimized) {
    window::reveal_main_window(app);
    return;
  }
  // Started minimized with a tray icon, the window stays hidden as the shell created it. Without one there
  // would be no way back to it, so it shows on the taskbar, minimized.
  const bool tray = window::main_tray_exists(app);
  if (!tray) window::reveal_main_window(app);
  auto main = app.window(window::main_label);
  if (!main) return;
  if (!tray) (void)main->minimize();
  (void)main->hide_web_view();
}

}  // namespace

bool notice_agent_running(const app_data::Environment& environment) {
  const auto path = app_data::app_data_path(environment, notice_agent_lock_name);
  if (!path) return false;
  std::error_code ec;
  if (!std::filesystem::exists(*path, ec)) return false;
  // Taking the lock ourselves means nobody holds it; the lock goes again with the handle.
  return !app_data::app_data_lock(environment, notice_agent_lock_name).has_value();
}

client::ClientConfig service_client_config(const SetupServices& services) {
  client::ClientConfig config = services.client_config ? services.client_config() : client::default_client_config();
  config.client_version = std::string(context::version);
  return config;
}

void setup_app(shell::Application& app, const SetupInputs& inputs, const SetupServices& services) {
  const std::shared_ptr<shell::Application> handle = app.shared_from_this();

  const bool agent_running =
      services.notice_agent_running ? services.notice_agent_running() : notice_agent_running(inputs.environment);
  if (!agent_running && services.start_notice_agent) services.start_notice_agent();

  fill_tray_glyph_cache();
  auto menu = build_default_tray_menu();
  auto icon = create_tray_icon(app, services, menu);
  if (icon) {
    // Both clicks belong to the host (the right one shows the tray panel), so the menu opens on neither.
    auto switched = app.on_main([&] { return icon->set_show_menu_on_right_click(false); });
    register_tray_state(app, icon, !switched || !*switched);
  } else {
    journal::record("error", {{"source", "Tray.Create"}, {"code", "none"}, {"message", "tray.unavailable"}});
  }

  const client::ClientConfig config = service_client_config(services);
  auto [events, events_receiver] = client::make_channel<client::ClientEvent>(client_event_capacity);
  auto [subscriptions, subscriptions_receiver] = client::make_unbounded_channel<ipc::SubscriptionCommand>();
  // Returns as soon as the link task is spawned: start-up never waits for the engine.
  client::StartedClient started = client::client_start(inputs.runtime, config, std::move(events));

  auto wake = std::make_shared<system_proxy::WakeSignal>();
  auto manager = std::make_shared<system_proxy::SystemProxyManager>(
      app_data::app_data_path(inputs.environment, lease_file_name), wake,
      system_proxy::machine_proxy_platform(inputs.environment));
  auto bridge = std::make_shared<ipc::ServiceBridge>(std::move(started.client), std::move(started.task),
                                                     std::move(subscriptions), manager);

  // Each task runs on a strand of its own: the runtime has several threads, and the branches a task awaits
  // together must not run at the same time as each other.
  asio::co_spawn(asio::make_strand(inputs.runtime), system_proxy::system_proxy_task(manager, bridge, handle),
                 asio::detached);
  asio::co_spawn(asio::make_strand(inputs.runtime),
                 ipc::service_link_task(handle, bridge, std::move(events_receiver), std::move(subscriptions_receiver)),
                 asio::detached);
  // Only now do the commands that take the bridge find it, with both tasks already running.
  (void)app.manage(bridge);

  if (services.start_replacement_watcher) services.start_replacement_watcher(handle);

  default_launch_at_login(inputs);

  show_main_window(app, inputs.started_minimized);
}

}  // namespace ortavo_app::setup
