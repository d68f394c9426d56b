#include "entry.hpp"

#include <algorithm>
#include <limits>

#include "commands.hpp"
#include "context.hpp"
#include "window.hpp"
#include "window_events.hpp"

namespace ortavo_app::entry {

namespace {

constexpr std::string_view webview2_download_page = "https://developer.microsoft.com/microsoft-edge/webview2/";

bool contains(std::span<const std::string> args, std::string_view wanted) {
  return std::find(args.begin(), args.end(), wanted) != args.end();
}

}  // namespace

Mode select_mode(std::span<const std::string> args) {
  if (contains(args, "--version")) return Mode::version;
  if (args.size() > 1 && args[1] == "--notice-agent") return Mode::notice_agent;
  return Mode::interface;
}

bool has_minimized_switch(std::span<const std::string> args) { return contains(args, "--minimized"); }

std::optional<std::uint32_t> parse_process_id(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> after_replace_pid(std::span<const std::string> args) {
  const auto found = std::find(args.begin(), args.end(), "--after-replace");
  if (found == args.end() || std::next(found) == args.end()) return std::nullopt;
  return parse_process_id(*std::next(found));
}

bool webview2_runtime_present(ortavo::platform::registry::Registry& registry) {
  namespace reg = ortavo::platform::registry;
  auto key =
      registry.open_key(reg::Root::local_machine, reg::webview_runtime_key, reg::Access::read, reg::View::wow64_32);
  if (!key) return false;
  auto value = registry.read_value(*key, reg::webview_runtime_value);
  return value && value->windows_size() > 4;
}

std::string webview2_missing_text() {
  std::string text = "Ortavo requires the Microsoft Edge WebView2 Runtime.\n";
  text += "Please install it from ";
  text += webview2_download_page;
  text += " and start Ortavo again.\n\n";
  text += "Ortavo требуется среда Microsoft Edge WebView2.\n";
  text += "Установите её со страницы ";
  text += webview2_download_page;
  text += " и запустите Ortavo снова.";
  return text;
}

int run_interface(Services& services) {
  // The identity toasts are addressed with.
  services.set_app_user_model_id(context::application_identifier());

  // A relaunch waits for the replaced process first, before the
  // single-instance service could hand this command line to it.
  if (std::optional<std::uint32_t> pid = after_replace_pid(services.args)) {
    services.wait_for_process(*pid, predecessor_wait_limit);
  }

  // Without the web-view runtime no window can show anything.
  if (!webview2_runtime_present(*services.registry)) {
    services.message_boxes->show(
        {std::string(context::product_name), webview2_missing_text(), ortavo::platform::message_box::Icon::error});
    return 0;
  }

  // The journal layer goes in before any thread of ours starts, so every
  // later event reaches it. A subscriber already installed is left in place.
  InterfaceStates states;
  states.journal = std::make_shared<journal::Journal>(app_data::app_data_path(services.environment, journal_file_name));
  auto registry = std::make_shared<trace::Registry>();
  registry->add_layer(std::make_shared<journal::JournalLayer>(states.journal, services.clock));
  (void)services.install_default_subscriber(std::move(registry));

  // The first accepted deep link among the arguments, the program path included.
  states.deep_links = std::make_shared<deeplink::DeepLinkBox>();
  for (const std::string& argument : services.args) {
    if (std::optional<std::string> link = deeplink::deep_link_from_arg(argument)) {
      deeplink::deep_link_box_set(*states.deep_links, std::move(*link));
      break;
    }
  }

  states.started_minimized = has_minimized_switch(services.args);
  states.settings = settings::settings_store_load(app_data::app_data_path(services.environment, settings::file_name));

  std::optional<ortavo::platform::xdg_autostart::Entry> desktop_entry;
  if (auto folder = ortavo::platform::xdg_autostart::autostart_folder(services.environment))
    desktop_entry.emplace(*folder / ortavo::platform::xdg_autostart::entry_file_name);
  states.autostart = autostart::autostart_new(services.executable, services.registry, std::move(desktop_entry));
  states.outbox = std::make_shared<outbox::Outbox>(
      outbox::Outbox{app_data::app_data_path(services.environment, outbox::file_name)});
  (void)autostart::autostart_repair_stale(*states.autostart);
  states.programs = std::make_shared<programs::Programs>(services.programs);
  states.programs->paths_file = app_data::app_data_path(services.environment, programs::paths_file_name);
  states.programs->registry = services.registry;
  states.programs->environment = services.environment;

  if (services.shell) {
    ortavo::platform::registry::Registry* registry = services.registry;
    states.builder = prepare_builder(states, *services.shell, services.environment,
                                     [registry] { return webview2_runtime_present(*registry); });
  }

  // The application context, on its own deep-stack thread.
  auto built = context_thread::build_on_context_thread<bool>(
      [&]() -> std::optional<bool> {
        if (!services.build_context()) return std::nullopt;
        return true;
      },
      services.context_stack_bytes);
  if (!built) {
    services.write_stderr(context_thread::failure_line(built.error()));
    return context_thread::failure_exit_code;
  }

  // The application is built from the context and the event loop runs until
  // the process ends.
  return services.run_event_loop(states);
}

ortavo::shell::AppBuilder prepare_builder(InterfaceStates& states, const ShellServices& shell,
                                          const app_data::Environment& environment,
                                          std::function<bool()> webview2_present) {
  namespace sh = ortavo::shell;
  sh::AppBuilder builder;
  builder.allow_automation = shell.allow_automation;
  if (auto pem = context::support_stand_in_certificate())
    builder.trusted_certificates.push_back({std::string(context::support_host()), std::string(*pem)});
  // The support host is the only place on the network the pages may reach (the security policy says so too);
  // the guard holds it also for redirects, which the web view follows without asking the page.
  builder.network_origins = context::support_network_origins(environment("ORTAVO_SUPPORT_STAND_IN_PORT"));
  builder.interface_language = shell.interface_language;
  std::shared_ptr<AppSlot> slot = states.app_slot;

  // A second interface process hands its command line over here (it may carry a deep link).
  if (shell.single_instance) {
    builder.add_service(shell.single_instance([slot](const sh::SecondLaunch& launch) {
      if (auto app = slot->app.lock()) window::on_second_instance(*app, launch.args, launch.cwd);
    }));
  }
  // Registered, though no page may call them: the host opens pages itself and shows toasts through the
  // notification service.
  if (shell.url_opener) builder.add_service(shell.url_opener);
  if (shell.notifications) builder.add_service(shell.notifications);
  if (shell.menus) builder.add_service(shell.menus);
  if (shell.tray) builder.add_service(shell.tray);

  builder.manage(states.journal);
  builder.manage(states.settings);
  builder.manage(states.autostart);
  builder.manage(states.outbox);
  builder.manage(states.deep_links);
  if (states.programs) builder.manage(states.programs);
  if (shell.desktop) builder.manage(shell.desktop);

  builder.window_event_handler = [slot](sh::Window& window, const sh::WindowEvent& event) {
    if (auto app = slot->app.lock()) window::on_window_event(*app, window, event);
  };
  builder.command_handler =
      commands::make_invoke_handler(commands::CommandRuntime{shell.runtime, std::move(webview2_present)});
  setup::SetupInputs inputs{states.autostart, states.settings, states.started_minimized, environment, shell.runtime};
  builder.setup = [inputs, setup_services = shell.setup](sh::Application& app) {
    setup::setup_app(app, inputs, setup_services);
  };
  return builder;
}

int process_main(const Modes& modes) {
  switch (select_mode(modes.args)) {
    case Mode::version: modes.write_stdout(std::string(context::version) + "\n"); return 0;
    case Mode::notice_agent: modes.run_notice_agent(); return 0;
    case Mode::interface: break;
  }
  return modes.run_interface();
}

}  // namespace ortavo_app::entry
