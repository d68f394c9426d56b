// The interface process's module: wires this machine's services (the GTK shell, WebKitGTK, the display
// services, the embedded front-end) into the interface start-up and runs it. The executable loads it in the
// interface mode only.

#include <asio/post.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async_runtime.hpp"
#include "context.hpp"
#include "desktop_services.hpp"
#include "entry.hpp"
#include "graphics.hpp"
#include "notice_agent.hpp"
#include "platform/locale.hpp"
#include "platform/message_box.hpp"
#include "platform/process.hpp"
#include "platform/program_dialog.hpp"
#include "platform/registry.hpp"
#include "platform/spawn.hpp"
#include "replaced.hpp"
#include "shell/gtk/menu.hpp"
#include "shell/gtk/notifications.hpp"
#include "shell/gtk/shell.hpp"
#include "shell/gtk/tray.hpp"
#include "shell/gtk/tray_picture.hpp"
#include "shell/gtk/window.hpp"
#include "shell/single_instance.hpp"
#include "window.hpp"
#include "window_events.hpp"
#include "window_quit.hpp"

namespace {

namespace shell = ortavo::shell;

void write_to(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

// The executable's mode selection has chosen the interface; this is the rest of the process.
extern "C" int ortavo_interface_main(int argc, char** argv) {
  namespace platform = ortavo::platform;
  namespace entry = ortavo_app::entry;
  namespace context = ortavo_app::context;

  const platform::process::Environment environment = platform::process::system_environment();
  auto registry = platform::registry::make_file_registry(platform::registry::default_registry_folders(environment));
  auto message_boxes = platform::message_box::make_gtk_message_boxes();
  // Its threads start only once the journal layer is in place.
  ortavo_app::async_runtime::AsyncRuntime runtime;

  entry::Services services;
  services.args = platform::process::arguments_from(argc, argv);
  services.write_stderr = [](std::string_view text) { write_to(stderr, text); };
  // A Linux process has no application user model identity; desktop
  // notifications name the application themselves.
  services.set_app_user_model_id = [](std::string_view) {};
  services.wait_for_process = [](std::uint32_t pid, std::chrono::milliseconds limit) {
    (void)platform::process::wait_for_exit(pid, limit);
  };
  services.registry = registry.get();
  services.message_boxes = message_boxes.get();
  services.environment = environment;
  if (auto executable = platform::process::executable_path()) services.executable = *executable;
  services.programs.pick_file = [](shell::Window* owner) {
    void* native = nullptr;
    if (auto* window = dynamic_cast<shell::gtk::GtkShellWindow*>(owner); window && window->web_view())
      native = gtk_widget_get_toplevel(GTK_WIDGET(window->web_view()));
    return platform::program_dialog::pick_program_file(native);
  };
  services.programs.blocking = [&runtime]() -> std::optional<asio::any_io_executor> {
    return runtime.blocking_executor();
  };

  // The product's icon, the picture built into the executable, goes with every desktop notification.
  const auto product_icon = [] { return shell::gtk::decode_tray_png(context::embedded_icon("tray-32")); };
  entry::ShellServices shell_services;
  const std::vector<std::string> args = services.args;
  shell_services.single_instance = [args](shell::SecondInstanceHandler on_second_instance) {
    shell::SingleInstanceOptions options;
    options.name = std::string(context::application_identifier());
    options.args = args;
    return std::make_shared<shell::SingleInstance>(std::move(options), std::move(on_second_instance));
  };
  shell_services.url_opener = std::make_shared<shell::gtk::GioUrlOpener>();
  shell_services.notifications =
      std::make_shared<shell::gtk::DbusNotificationService>(std::string(context::product_name), product_icon());
  shell_services.menus = std::make_shared<shell::gtk::GtkMenuService>();
  shell_services.tray = std::make_shared<shell::gtk::GtkTrayService>();
  auto desktop = std::make_shared<ortavo_app::desktop_services::DesktopServices>();
  desktop->power = platform::power::make_system_power_source();
  desktop->clipboard = platform::clipboard::make_gtk_clipboard();
  desktop->dialogs = platform::file_dialog::make_gtk_file_dialogs();
  desktop->elevation = platform::elevation::make_elevation(platform::elevation::find_pkexec(environment("PATH")));
  if (auto executable = platform::process::executable_path()) desktop->executable = *executable;
  desktop->environment = environment;
  desktop->run_blocking = [&runtime](std::function<void()> work) {
    asio::post(runtime.blocking_executor(), std::move(work));
  };
  auto desktop_state = desktop;
  shell_services.desktop = std::move(desktop);
  shell_services.runtime = runtime.executor();
  shell_services.setup.tray_png = context::embedded_icon("tray-32");
  shell_services.setup.decode_tray_image = shell::gtk::decode_tray_png;
  shell_services.setup.start_notice_agent = [] {
    if (auto executable = platform::process::executable_path())
      ortavo_app::notice_agent::start_notice_agent(platform::spawn::system_spawner(), *executable);
  };
  shell_services.setup.start_replacement_watcher = [](std::shared_ptr<shell::Application> app) {
    ortavo_app::replaced::start_replacement_watcher(std::move(app));
  };
  shell_services.allow_automation = shell::automation_requested(args, std::getenv("ORTAVO_TEST_AUTOMATION"));
  // The page's default language follows the user's, as the system's web view does on Windows.
  shell_services.interface_language = platform::locale::ui_language(environment);
  services.shell = std::move(shell_services);

  // Built on the context thread, taken over by the main thread.
  std::optional<context::AppContext> built;
  // Asked while the context is built: the GL driver loads into a child of its own, never into this process.
  std::shared_future<std::optional<std::string>> graphics_probe;
  services.build_context = [&built, &graphics_probe, &desktop_state] {
    if (desktop_state->executable)
      graphics_probe = std::async(std::launch::async, ortavo_app::graphics::ask_renderer,
                                  desktop_state->executable->parent_path() / "ortavo-gl-probe")
                           .share();
    built.emplace(context::build_context_entry(context::embedded_assets()));
    return true;
  };
  services.run_event_loop = [&](entry::InterfaceStates& states) -> int {
    if (!states.builder || !built) return 0;
    runtime.start();
    // The web views compose through GL only where it is not a software rasteriser; the page hears the name too.
    const std::optional<std::string> renderer = graphics_probe.valid() ? graphics_probe.get() : std::nullopt;
    states.builder->accelerated_compositing = ortavo_app::graphics::composite_with_gl(renderer);
    desktop_state->graphics_renderer = graphics_probe;
    auto app = shell::gtk::build_application(std::move(*states.builder), std::move(built->config));
    if (!app) {
      write_to(stderr, "ortavo: the application could not be built: " + app.error().text + "\n");
      return 101;
    }
    states.app_slot->app = *app;
    return (*app)->run(ortavo_app::window::on_run_event);
  };

  const int code = entry::run_interface(services);
  // Tasks on the runtime may still hold the application; the process ends
  // here without tearing down what they use.
  std::fflush(nullptr);
  ortavo_app::window::end_process_now(code);
  return code;
}
