// The desktop web-view shell as the host sees it: the application, its windows by label, events, managed states,
// the command entry point and the main-thread dispatch. No toolkit type appears here; the real shell lives in
// shell/gtk/, a recording fake in shell/fake_shell.hpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "shell/app_config.hpp"
#include "shell/egress.hpp"
#include "shell/invocation.hpp"
#include "shell/managed_state.hpp"

namespace ortavo::shell {

// A failure of a shell operation; `text` is what callers pass on as the shell's error text.
struct ShellError {
  std::string text;
};
template <class T>
using Result = std::expected<T, ShellError>;

inline constexpr std::string_view window_gone_text = "the window no longer exists";
inline constexpr std::string_view loop_unavailable_text = "the event loop is not running";

struct PhysicalPosition {
  std::int32_t x = 0, y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};
struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
  bool operator==(const PhysicalSize&) const = default;
};
struct LogicalSize {
  double width = 0, height = 0;
  bool operator==(const LogicalSize&) const = default;
};
struct LogicalPosition {
  double x = 0, y = 0;
  bool operator==(const LogicalPosition&) const = default;
};
struct PhysicalRect {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  bool operator==(const PhysicalRect&) const = default;
};

struct Monitor {
  std::string name;
  PhysicalRect area;       // the whole monitor
  PhysicalRect work_area;  // without panels and docks
  double scale_factor = 1.0;
  bool operator==(const Monitor&) const = default;
};

enum class WindowEventKind { focused, close_requested, resized, moved, scale_factor_changed, destroyed };

struct WindowEvent {
  WindowEventKind kind{};
  bool focused = false;         // focused: gained (true) or lost
  PhysicalSize size{};          // resized: the new inner size
  PhysicalPosition position{};  // moved: the new outer position
  double scale_factor = 1.0;    // scale_factor_changed
  // close_requested only: a handler that calls this keeps the window open.
  void prevent_close() const { close_prevented = true; }
  mutable bool close_prevented = false;
};
using WindowEventListener = std::function<void(const WindowEvent&)>;

// A window by label. Every operation may be called from any thread; the real shell carries it to the main
// thread and waits for it there. Once the window is destroyed every operation fails with window_gone_text.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_focused() = 0;
  virtual Result<bool> is_minimized() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<bool> is_fullscreen() = 0;
  virtual Result<std::optional<Monitor>> current_monitor() = 0;  // none when on no monitor
  virtual Result<double> scale_factor() = 0;
  virtual Result<PhysicalPosition> outer_position() = 0;
  virtual Result<PhysicalPosition> inner_position() = 0;
  virtual Result<PhysicalSize> outer_size() = 0;
  virtual Result<PhysicalSize> inner_size() = 0;

  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> minimize() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> unmaximize() = 0;
  virtual Result<void> toggle_maximize() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<void> set_always_on_top(bool on_top) = 0;
  virtual Result<void> set_size(PhysicalSize inner) = 0;
  virtual Result<void> set_logical_size(LogicalSize inner) = 0;
  virtual Result<void> set_position(PhysicalPosition outer) = 0;
  virtual Result<void> set_min_size(std::optional<LogicalSize> minimum) = 0;  // none: no minimum
  virtual Result<void> set_background(Rgba colour) = 0;
  virtual Result<void> start_dragging() = 0;
  // Asks the window to close: close-requested handlers may keep it open.
  virtual Result<void> close() = 0;
  // Destroys the window without asking.
  virtual Result<void> destroy() = 0;

  // The same in logical pixels: the physical values divided by the window's scale factor.
  Result<LogicalSize> logical_inner_size() { return logical<LogicalSize>(inner_size()); }
  Result<LogicalSize> logical_outer_size() { return logical<LogicalSize>(outer_size()); }
  Result<LogicalPosition> logical_outer_position() { return logical<LogicalPosition>(outer_position()); }
  Result<LogicalPosition> logical_inner_position() { return logical<LogicalPosition>(inner_position()); }

  // The window's one web view.
  virtual Result<void> show_web_view() = 0;
  virtual Result<void> hide_web_view() = 0;

  // A listener for this window's events only, called on the main thread after the application's handler.
  virtual void on_event(WindowEventListener listener) = 0;

 private:
  template <class Logical, class Physical>
  Result<Logical> logical(Result<Physical> value) {
    if (!value) return std::unexpected(value.error());
    auto scale = scale_factor();
    if (!scale) return std::unexpected(scale.error());
    if constexpr (std::is_same_v<Logical, LogicalSize>)
      return Logical{value->width / *scale, value->height / *scale};
    else
      return Logical{value->x / *scale, value->y / *scale};
  }
};

struct ExitRequest {
  std::optional<int> code;  // none: the shell's own request (the last window went away)
  // Only a request without a code can be refused.
  void prevent() const { prevented = true; }
  mutable bool prevented = false;
};
// stop_signal: the end of the session or a plain `kill` (SIGTERM, SIGINT, SIGHUP); the shell exits with code 0
// right after the handler returns, so a host that keeps a record of its quits writes it there.
enum class RunEventKind { ready, exit_requested, exit, stop_signal };
struct RunEvent {
  RunEventKind kind{};
  const ExitRequest* exit_request = nullptr;  // exit_requested only
  int exit_code = 0;                          // exit only
};

using EventListener = std::function<void(const nlohmann::json& payload)>;
using EventListenerId = std::uint64_t;

class Application;

// A service that joins the application when it is built, in registration order (single instance, URL opener,
// notifications, tray). start() runs on the main thread before any window exists; stop() when the loop ends.
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  virtual Result<void> start(Application& app) {
    (void)app;
    return {};
  }
  virtual void stop() {}
};

// The command entry point: answers true when it takes the invocation (and then answers it now or later, from
// any thread); false hands it back untouched and the shell answers "Command <name> not found".
using CommandHandler = std::function<bool(Invocation& invocation)>;
using WindowEventHandler = std::function<void(Window& window, const WindowEvent& event)>;
using SetupHook = std::function<void(Application& app)>;
using RunEventHandler = std::function<void(Application& app, const RunEvent& event)>;

class Application : public std::enable_shared_from_this<Application> {
 public:
  virtual ~Application() = default;

  virtual const AppConfig& config() const = 0;
  virtual StateRegistry& states() = 0;
  template <class T>
  bool manage(std::shared_ptr<T> state) {
    return states().manage(std::move(state));
  }
  template <class T>
  std::shared_ptr<T> state() {
    return states().get<T>();
  }

  // Windows: null when no window has the label.
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  virtual std::vector<std::string> window_labels() = 0;  // in creation order
  virtual Result<std::shared_ptr<Window>> build_window(const WindowConfig& config) = 0;

  virtual Result<std::optional<Monitor>> primary_monitor() = 0;
  virtual Result<std::optional<Monitor>> monitor_from_point(double x, double y) = 0;  // physical
  virtual Result<std::vector<Monitor>> available_monitors() = 0;

  // Events to every window's page and to the host's own listeners, or to the page of one window. Callable from any
  // thread: host listeners run on the emitting thread; pages get the event in emission order, and only a page that
  // listens for it.
  virtual Result<void> emit(std::string_view event, const nlohmann::json& payload) = 0;
  virtual Result<void> emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) = 0;
  // Like emit, with a payload the host wrote as JSON text: pages receive the text as it stands, so a record keeps
  // its members' order; host listeners receive it parsed.
  virtual Result<void> emit_json_text(std::string_view event, std::string payload_json) = 0;
  virtual EventListenerId listen(std::string_view event, EventListener listener) = 0;
  virtual void unlisten(EventListenerId id) = 0;

  // Ends the event loop with the code: an exit request with the code, then the exit event, then run() returns.
  virtual Result<void> exit(int code) = 0;
  // The shell's own exit request, without a code; the run-event handler may refuse it.
  virtual Result<void> request_exit() = 0;

  // Main-thread dispatch. Inline when already on the main thread. The waiting form fails when the loop does not
  // take the work or ends before it ran.
  virtual bool on_main_thread() const = 0;
  virtual Result<void> run_on_main(std::function<void()> work) = 0;
  virtual Result<void> run_on_main_wait(std::function<void()> work) = 0;
  template <class F>
  auto on_main(F work) -> Result<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
      return run_on_main_wait(std::move(work));
    } else {
      std::optional<R> value;
      auto done = run_on_main_wait([&] { value.emplace(work()); });
      if (!done) return std::unexpected(done.error());
      return std::move(*value);
    }
  }

  // Services by type, as registered with the builder; null when none of that type was registered.
  template <class T>
  std::shared_ptr<T> service() {
    for (auto& candidate : services())
      if (auto found = std::dynamic_pointer_cast<T>(candidate)) return found;
    return nullptr;
  }
  virtual const std::vector<std::shared_ptr<Service>>& services() const = 0;

  // Runs the event loop on this thread until it ends; answers the exit code.
  virtual int run(RunEventHandler on_run_event) = 0;
};

// What the host sets up before the application exists (start-up order matters to the host, so the builder keeps
// the order of registration).
struct AppBuilder {
  std::vector<std::shared_ptr<Service>> services;
  std::shared_ptr<StateRegistry> states = std::make_shared<StateRegistry>();
  WindowEventHandler window_event_handler;
  CommandHandler command_handler;
  SetupHook setup;
  // Lets WebDriver drive the web views; only ever switched on by automation_requested().
  bool allow_automation = false;
  // Off where the machine's GL is a software rasteriser: the web views then paint only what changed, where
  // composing every frame through the rasteriser costs a share of a CPU for each one-line change of a page.
  bool accelerated_compositing = true;
  // Certificates (PEM) the web views accept for one host each although no authority vouches for them; only a
  // test build names any (the support stand-in's).
  struct TrustedCertificate {
    std::string host;
    std::string pem;
  };
  std::vector<TrustedCertificate> trusted_certificates;
  // When set, the only origins the web views may open network connections to, whatever a page or a redirect
  // asks (see egress.hpp); unset leaves the web views' network as the toolkit has it.
  std::optional<std::vector<NetworkOrigin>> network_origins;
  // The language the web views report to their pages ("ru"); empty leaves the web view's own.
  std::string interface_language;
  // How long page messages wait at most for the set-up hook to end (only a hook that runs the event loop
  // itself can make them wait at all).
  std::chrono::milliseconds setup_hold_limit{10000};

  AppBuilder& add_service(std::shared_ptr<Service> service) {
    services.push_back(std::move(service));
    return *this;
  }
  template <class T>
  AppBuilder& manage(std::shared_ptr<T> state) {
    states->manage(std::move(state));
    return *this;
  }
};

// The test-only switch for WebDriver: true only when the environment variable ORTAVO_TEST_AUTOMATION is "1"
// and "--automation" is among the arguments (WebKitWebDriver starts the browser with it).
bool automation_requested(const std::vector<std::string>& args, const char* environment_value);

}  // namespace ortavo::shell
