#include "setup.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/strand.hpp>

#include <chrono>
#include <string>
#include <system_error>
#include <utility>

#include "api_config.hpp"
#include "context.hpp"
#include "ipc/bridge.hpp"
#include "ipc/service_link.hpp"
#include "journal.hpp"
#include "ortavo-ipc/client.hpp"
#include "system_proxy/manager.hpp"
#include "system_proxy/task.hpp"
#include "tray/tray.hpp"
#include "window.hpp"

namespace ortavo_app::setup {

namespace shell = ortavo::shell;
namespace client = ortavo::ipc;

namespace {

// The menu's website item opens the website address; a refused or failed opening is not reported.
tray::TrayMenuActions tray_menu_actions(shell::Application& app) {
  return {.open_website = [weak = std::weak_ptr<shell::Application>(app.shared_from_this())] {
    if (auto app = weak.lock())
      (void)api_config::open_in_browser(app->service<shell::UrlOpener>().get(),
                                        api_config::load_api_config().website_url);
  }};
}

std::shared_ptr<shell::TrayIcon> create_tray_icon(shell::Application& app, const SetupServices& services,
                                                  std::shared_ptr<shell::Menu> menu) {
  auto tray = app.service<shell::TrayService>();
  if (!tray || !menu) return nullptr;
  const tray::TrayModel model = tray::tray_model_default();
  shell::TrayIconOptions options;
  options.id = std::string(tray_id);
  // Hosts list the icon by these, and an id as common as "main" would clash with another program's.
  options.item_id = std::string(context::application_identifier());
  options.title = std::string(context::product_name);
  // The built-in picture, or the default model's glyph when it does not decode.
  options.icon = tray::tray_icon_image(services.tray_png, services.decode_tray_image, model.icon, model.support_unread);
  options.tooltip = model.tooltip;
  options.menu = std::move(menu);
  options.menu_on_left_click = false;
  tray::attach_tray_handlers(options, app, tray_menu_actions(app));
  auto created = tray->create_tray(std::move(options));
  return created ? *created : nullptr;
}

void journal_tray_unavailable() {
  journal::record(journal::JournalKind::error,
                  {{"source", "Tray.Create"}, {"code", "none"}, {"message", "tray.unavailable"}});
}

// Started minimized with a tray icon, the window stays hidden as the shell created it. Without one there would
// be no way back to it, so it shows on the taskbar, minimized. While the tray host has not answered yet the
// window stays hidden; the answer settles it (settle_when_shown_or_not).
void show_main_window(shell::Application& app, bool started_minimized, shell::TrayPresence tray) {
  if (!started_minimized) {
    window::reveal_main_window(app);
    return;
  }
  const bool no_tray = tray == shell::TrayPresence::not_shown;
  if (no_tray) window::reveal_main_window(app);
  auto main = app.window(window::main_label);
  if (!main) return;
  if (no_tray) (void)main->minimize();
  (void)main->hide_web_view();
}

// The start-up never waits for a tray host: what the hook could not know by its end is applied when the host's
// answer comes, the journal line and the place of a window started minimized. A host may also go later (the
// panel that holds the tray ends): then a hidden main window would have no way back, so it is shown, and from
// then on a close minimizes it, as without a tray (main_tray_exists follows the host).
void follow_tray_presence(shell::Application& app, shell::TrayIcon& icon, bool started_minimized,
                          shell::TrayPresence at_start) {
  auto settled = std::make_shared<bool>(at_start != shell::TrayPresence::pending);  // main thread only
  std::weak_ptr<shell::Application> weak = app.shared_from_this();
  icon.on_presence_changed([weak, settled, started_minimized](shell::TrayPresence presence) {
    auto app = weak.lock();
    if (!app || presence == shell::TrayPresence::pending) return;
    if (!*settled) {
      *settled = true;
      if (presence != shell::TrayPresence::not_shown) return;
      journal_tray_unavailable();
      show_main_window(*app, started_minimized, presence);
      return;
    }
    if (presence != shell::TrayPresence::not_shown) return;
    auto main = app->window(window::main_label);
    // A visibility that cannot be read counts as hidden: a window left with no way back is the worse fault.
    if (main && !main->is_visible().value_or(false)) window::reveal_main_window(*app);
  });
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

  tray::fill_tray_glyph_cache();
  auto menu = tray::build_tray_menu(app, tray::tray_model_default());
  auto icon = create_tray_icon(app, services, menu ? menu->menu : nullptr);
  // Whether a tray host shows the icon comes later when the host has not answered yet.
  const auto tray = icon ? icon->presence() : shell::TrayPresence::not_shown;
  if (icon) {
    // Both clicks belong to the host (the right one shows the tray panel), so the menu opens on neither.
    auto switched = app.on_main([&] { return icon->set_show_menu_on_right_click(false); });
    tray::register_tray_state(app, icon, menu->traffic_item, !switched || !*switched,
                              {services.tray_png, services.decode_tray_image});
  }
  if (tray == shell::TrayPresence::not_shown) journal_tray_unavailable();

  const client::ClientConfig config = service_client_config(services);
  auto [events, events_receiver] = ortavo::async::make_channel<client::ClientEvent>(client_event_capacity);
  auto [subscriptions, subscriptions_receiver] = ortavo::async::make_unbounded_channel<ipc::SubscriptionCommand>();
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

  if (inputs.autostart && inputs.settings) autostart::autostart_default_at_start(*inputs.autostart, *inputs.settings);

  show_main_window(app, inputs.started_minimized, tray);
  if (icon) follow_tray_presence(app, *icon, inputs.started_minimized, tray);
}

}  // namespace ortavo_app::setup
