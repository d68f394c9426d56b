// The executable: selects the mode and runs it. The notice agent runs here, on GLib and GIO alone; the
// interface process loads its module (the display toolkit, the web engine and the front-end) first.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "context.hpp"
#include "entry.hpp"
#include "notice_agent.hpp"
#include "platform/locale.hpp"
#include "platform/module.hpp"
#include "platform/process.hpp"
#include "platform/session.hpp"
#include "shell/gtk/notifications.hpp"
#include "shell/gtk/tray_picture.hpp"
#include "window_quit.hpp"

namespace {

namespace shell = ortavo::shell;

void write_to(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// The interface module's entry point, in the module beside the executable.
constexpr const char* interface_entry = "ortavo_interface_main";

}  // namespace

int main(int argc, char** argv) {
  namespace platform = ortavo::platform;
  namespace entry = ortavo_app::entry;
  namespace context = ortavo_app::context;

  const platform::process::Environment environment = platform::process::system_environment();

  entry::Modes modes;
  modes.args = platform::process::arguments_from(argc, argv);
  modes.write_stdout = [](std::string_view text) { write_to(stdout, text); };
  modes.run_notice_agent = [&environment] {
    // Its toasts name the application and carry its icon (the picture built into the executable) as the
    // interface's do.
    shell::gtk::DbusNotificationService notifications{std::string(context::product_name),
                                                      shell::gtk::decode_tray_png(context::embedded_icon("tray-32"))};
    ortavo_app::notice_agent::AgentServices agent;
    agent.environment = environment;
    agent.notifications = &notifications;
    agent.system_language = [&environment] { return platform::locale::ui_language(environment); };
    agent.executable = []() -> std::optional<std::filesystem::path> {
      auto path = platform::process::executable_path();
      return path ? std::optional(*path) : std::nullopt;
    };
    agent.now_seconds = [] {
      return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
    // The agent outlives the interface for the user's session, the counterpart of a Windows log-off: it ends
    // when the session bus it started on goes away, or on a hang-up or termination.
    std::shared_ptr<platform::session::SessionWatch> session = platform::session::watch_session_bus();
    if (session) agent.session_ended = [session] { return session->ended(); };
    agent.end_signals = {SIGHUP, SIGTERM};
    ortavo_app::notice_agent::run_notice_agent(agent);
  };
  modes.run_interface = [argc, argv] {
    auto executable = platform::process::executable_path();
    const std::filesystem::path module =
        (executable ? executable->parent_path() : std::filesystem::path()) / ORTAVO_INTERFACE_MODULE;
    auto interface_main = platform::module::load_entry_point(module, interface_entry);
    if (!interface_main) {
      write_to(stderr, "ortavo: the interface could not be loaded: " + interface_main.error() + "\n");
      return 101;
    }
    return (*interface_main)(argc, argv);
  };

  const int code = entry::process_main(modes);
  std::fflush(nullptr);
  ortavo_app::window::end_process_now(code);
}
