#pragma once
// The executable's entry: the three modes (the version line, the notice
// agent, the interface process) and the interface start-up in its fixed
// order. Every operating-system service comes in through `Services`, so the
// whole order runs under test with fakes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>

#include "app_data.hpp"
#include "autostart.hpp"
#include "common/filetime.hpp"
#include "context_thread.hpp"
#include "deeplink.hpp"
#include "desktop_services.hpp"
#include "journal.hpp"
#include "outbox.hpp"
#include "platform/message_box.hpp"
#include "platform/registry.hpp"
#include "programs/programs.hpp"
#include "settings.hpp"
#include "setup.hpp"
#include "shell/shell.hpp"
#include "shell/single_instance.hpp"
#include "trace.hpp"

namespace ortavo_app::entry {

inline constexpr std::chrono::milliseconds predecessor_wait_limit{10000};
inline constexpr std::string_view journal_file_name = "ui-journal.log";

enum class Mode { version, notice_agent, interface };

// `args` holds the program path first.
Mode select_mode(std::span<const std::string> args);
bool has_minimized_switch(std::span<const std::string> args);
// The process id after the first "--after-replace", when it is a valid one.
std::optional<std::uint32_t> after_replace_pid(std::span<const std::string> args);
// An optional "+" and then one or more digits, within 32 bits.
std::optional<std::uint32_t> parse_process_id(std::string_view text);
// The runtime's registration value in the machine's 32-bit view exists and
// holds more than four bytes (an empty or one-letter version is no runtime).
bool webview2_runtime_present(ortavo::platform::registry::Registry& registry);
// Four lines, English then Russian, with an empty line between the languages.
std::string webview2_missing_text();

// The application once it is built: the shell's handlers are registered
// before it exists and reach it through this slot. Main thread only.
struct AppSlot {
  std::weak_ptr<ortavo::shell::Application> app;
};

// The states the start-up creates; they live for the process's life.
struct InterfaceStates {
  std::shared_ptr<journal::Journal> journal;
  std::shared_ptr<deeplink::DeepLinkBox> deep_links;
  bool started_minimized = false;
  std::shared_ptr<settings::SettingsStore> settings;
  std::shared_ptr<autostart::Autostart> autostart;
  std::shared_ptr<outbox::Outbox> outbox;
  std::shared_ptr<programs::Programs> programs;
  // The shell's builder with its services, states and handlers registered;
  // none when the start-up was given no shell.
  std::optional<ortavo::shell::AppBuilder> builder;
  std::shared_ptr<AppSlot> app_slot = std::make_shared<AppSlot>();
};

// The shell's desktop services and what the handlers run on.
struct ShellServices {
  std::function<std::shared_ptr<ortavo::shell::Service>(ortavo::shell::SecondInstanceHandler)> single_instance;
  std::shared_ptr<ortavo::shell::Service> url_opener;
  std::shared_ptr<ortavo::shell::Service> notifications;
  std::shared_ptr<ortavo::shell::Service> menus;
  std::shared_ptr<ortavo::shell::Service> tray;
  std::shared_ptr<desktop_services::DesktopServices> desktop;
  asio::any_io_executor runtime;
  setup::SetupServices setup;
  bool allow_automation = false;   // the test-only WebDriver switch
  std::string interface_language;  // what the web views tell their pages; empty leaves their own
};

// What the mode selection needs. Each mode's start is a function of its own, so that a process loads and
// starts only what its mode uses: the notice agent no display toolkit and no web engine.
struct Modes {
  std::vector<std::string> args;
  std::function<void(std::string_view)> write_stdout;
  std::function<void()> run_notice_agent;
  // The interface process's start-up (`run_interface` with this machine's services); its exit code.
  std::function<int()> run_interface;
};

struct Services {
  std::vector<std::string> args;
  std::function<void(std::string_view)> write_stderr;
  // SetCurrentProcessExplicitAppUserModelID; its result is ignored.
  std::function<void(std::string_view identifier)> set_app_user_model_id;
  std::function<void(std::uint32_t pid, std::chrono::milliseconds limit)> wait_for_process;
  ortavo::platform::registry::Registry* registry = nullptr;
  ortavo::platform::message_box::MessageBoxes* message_boxes = nullptr;
  app_data::Environment environment;
  ortavo::filetime::Clock clock = ortavo::filetime::system_now;
  std::function<bool(std::shared_ptr<trace::Registry>)> install_default_subscriber = trace::set_global_default;
  std::optional<std::filesystem::path> executable;  // for the launch-at-login command
  // The programs commands' dialog and pool; the start-up adds the registry, the environment and the file.
  programs::Programs programs;
  // None: nothing is registered with a shell (tests of the earlier steps).
  std::optional<ShellServices> shell;
  // Runs on the context thread; false (or a throw) means the build failed.
  std::function<bool()> build_context;
  std::size_t context_stack_bytes = context_thread::stack_size;
  // Takes over once start-up is done and returns the process's exit code.
  std::function<int(InterfaceStates&)> run_event_loop;
};

// The start-up's registrations with the shell, in order: its services, the
// managed states, the window-event and command handlers and the set-up hook.
ortavo::shell::AppBuilder prepare_builder(InterfaceStates& states, const ShellServices& shell,
                                          const app_data::Environment& environment,
                                          std::function<bool()> webview2_present);

// The process's exit code: the version line, the notice agent (0) or the interface.
int process_main(const Modes& modes);
// The interface process's start-up, in its order, up to the event loop's exit code.
int run_interface(Services& services);

}  // namespace ortavo_app::entry
