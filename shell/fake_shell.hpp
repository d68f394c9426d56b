// A shell without a display for host tests: windows with settable state, monitors, events, invocations and
// channels. Every operation is recorded in order ("main.show", "main.set_size 450x750", "emit quit-requested
// {...}"), and any of them can be made to fail by its key ("main.show", "build_window", "emit", "run_on_main").
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/page_gate.hpp"
#include "shell/shell.hpp"

namespace ortavo::shell {

struct FakeWindowState {
  bool visible = false, focused = false, minimized = false, maximized = false, fullscreen = false;
  bool always_on_top = false;
  bool web_view_visible = true;
  std::optional<Monitor> monitor;
  PhysicalPosition outer_position, inner_position;
  PhysicalSize outer_size, inner_size;
  double scale_factor = 1.0;
  std::optional<LogicalSize> min_size;
  std::optional<Rgba> background;
};

class FakeApplication;

class FakeWindow final : public Window {
 public:
  FakeWindow(FakeApplication& app, WindowConfig config);

  const std::string& label() const override { return config_.label; }
  const WindowConfig& config() const { return config_; }
  // The window's state, for tests to set up and inspect (guarded by the application's lock in threaded tests).
  FakeWindowState state;
  bool destroyed() const { return destroyed_; }

  Result<bool> is_visible() override;
  Result<bool> is_focused() override;
  Result<bool> is_minimized() override;
  Result<bool> is_maximized() override;
  Result<bool> is_fullscreen() override;
  Result<std::optional<Monitor>> current_monitor() override;
  Result<double> scale_factor() override;
  Result<PhysicalPosition> outer_position() override;
  Result<PhysicalPosition> inner_position() override;
  Result<PhysicalSize> outer_size() override;
  Result<PhysicalSize> inner_size() override;
  Result<void> show() override;
  Result<void> hide() override;
  Result<void> minimize() override;
  Result<void> unminimize() override;
  Result<void> maximize() override;
  Result<void> unmaximize() override;
  Result<void> toggle_maximize() override;
  Result<void> set_focus() override;
  Result<void> set_always_on_top(bool on_top) override;
  Result<void> set_size(PhysicalSize inner) override;
  Result<void> set_logical_size(LogicalSize inner) override;
  Result<void> set_position(PhysicalPosition outer) override;
  Result<void> set_min_size(std::optional<LogicalSize> minimum) override;
  Result<void> set_background(Rgba colour) override;
  Result<void> start_dragging() override;
  Result<void> close() override;
  Result<void> destroy() override;
  Result<void> show_web_view() override;
  Result<void> hide_web_view() override;
  void on_event(WindowEventListener listener) override;

 private:
  friend class FakeApplication;
  // Records "<label>.<op>[ detail]" and answers the injected failure, if any.
  Result<void> step(std::string_view op, std::string detail = {});
  template <class T>
  Result<T> query(std::string_view op, const T& value);
  Result<void> flag(std::string_view op, bool FakeWindowState::*field, bool value);
  void resize_inner(PhysicalSize inner);

  FakeApplication& app_;
  WindowConfig config_;
  std::vector<WindowEventListener> listeners_;
  bool destroyed_ = false;
};

// What one invocation was answered with, in order (more than one entry would be a fault).
struct FakeAnswers {
  std::mutex mutex;
  std::vector<Outcome> outcomes;
  std::size_t count() {
    std::lock_guard lock(mutex);
    return outcomes.size();
  }
  Outcome last() {
    std::lock_guard lock(mutex);
    return outcomes.back();
  }
};

class FakeChannel final : public Channel {
 public:
  explicit FakeChannel(std::uint64_t id) : id_(id) {}
  std::uint64_t id() const override { return id_; }
  std::expected<void, std::string> send(const nlohmann::json& message) override;
  bool has_room() override;
  void when_room(std::function<void()> ready) override;
  std::vector<nlohmann::json> messages();
  void set_failing(bool failing);
  // A page that lags: no room until set_full(false), which calls the waiters.
  void set_full(bool full);
  std::size_t room_waiters();

 private:
  std::uint64_t id_;
  std::mutex mutex_;
  std::vector<nlohmann::json> messages_;
  bool failing_ = false;
  bool full_ = false;
  std::vector<std::function<void()>> room_waiters_;
};

class FakeApplication final : public Application {
 public:
  explicit FakeApplication(AppConfig config = {}, AppBuilder builder = {});
  static std::shared_ptr<FakeApplication> create(AppConfig config = {}, AppBuilder builder = {});

  // The record of operations, in order; clear_log() starts afresh.
  std::vector<std::string> log();
  void clear_log();
  void record(std::string entry);
  // Makes every later operation with this key fail with the text (times: how many calls fail; none: all).
  void fail(std::string key, std::string text = "injected failure", std::optional<int> times = std::nullopt);
  void clear_failures();
  std::optional<ShellError> failure_for(std::string_view key);

  void set_monitors(std::vector<Monitor> monitors, std::size_t primary = 0);
  std::shared_ptr<FakeWindow> fake_window(std::string_view label);

  // Delivers a window event as the real shell would: the application's handler, then the window's listeners;
  // a close request that nobody prevents destroys the window. Answers the event as the handlers left it.
  WindowEvent send_window_event(std::string_view label, WindowEvent event);
  // A page call from the window with the label, routed like the real bridge routes it: one made while the
  // set-up hook runs waits for the hook's end.
  std::shared_ptr<FakeAnswers> invoke(std::string_view label, std::string command,
                                      InvokeBody body = nlohmann::json::object());
  // A page's invocation as the text the page sends, read and then wiped as the real bridge reads it.
  std::shared_ptr<FakeAnswers> send_page_message(std::string_view label, std::string text);
  // A channel created by the page of the window with the label; invocations from that label can name it.
  std::shared_ptr<FakeChannel> make_channel(std::string_view label);
  std::optional<int> exit_code() const { return exit_code_; }
  // A stop signal (SIGTERM, SIGINT, SIGHUP) as the real shell takes it: the run-event handler hears of it, then
  // the application exits with code 0.
  void stop_signal();

  // Main-thread dispatch as a real loop does it: from then on the calling thread is the main thread, and work
  // that other threads hand to it waits in a queue, in arrival order, until drain_main() runs it there.
  void hold_main_work();
  // Runs the queued work on the calling thread; answers how many items ran.
  std::size_t drain_main();

  const AppConfig& config() const override { return config_; }
  StateRegistry& states() override { return *builder_.states; }
  std::shared_ptr<Window> window(std::string_view label) override;
  std::vector<std::string> window_labels() override;
  Result<std::shared_ptr<Window>> build_window(const WindowConfig& config) override;
  Result<std::optional<Monitor>> primary_monitor() override;
  Result<std::optional<Monitor>> monitor_from_point(double x, double y) override;
  Result<std::vector<Monitor>> available_monitors() override;
  Result<void> emit(std::string_view event, const nlohmann::json& payload) override;
  Result<void> emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) override;
  // Recorded with the text as the host wrote it ("emit service-hello {...}").
  Result<void> emit_json_text(std::string_view event, std::string payload_json) override;
  EventListenerId listen(std::string_view event, EventListener listener) override;
  void unlisten(EventListenerId id) override;
  Result<void> exit(int code) override;
  Result<void> request_exit() override;
  bool on_main_thread() const override;
  Result<void> run_on_main(std::function<void()> work) override;
  Result<void> run_on_main_wait(std::function<void()> work) override;
  const std::vector<std::shared_ptr<Service>>& services() const override { return builder_.services; }
  // Starts the services, creates the configured windows, runs the set-up hook and the ready event; answers the
  // exit code when something inside asked to exit, else 0. The fake has no loop to wait in.
  int run(RunEventHandler on_run_event) override;

 private:
  friend class FakeWindow;
  void remove_window(std::string_view label);
  std::shared_ptr<FakeAnswers> route(std::string_view label, std::string command, InvokeBody body,
                                     std::vector<ortavo::json::Duplicate> repeated);
  void dispatch_run_event(const RunEvent& event);
  void notify_listeners(std::string_view event, const nlohmann::json& payload);

  AppConfig config_;
  AppBuilder builder_;
  RunEventHandler on_run_event_;
  std::mutex mutex_;  // guards the log and the failures; the rest is for the test's one thread
  std::vector<std::string> log_;
  struct Failure {
    std::string text;
    std::optional<int> remaining;
  };
  std::map<std::string, Failure, std::less<>> failures_;
  std::vector<std::shared_ptr<FakeWindow>> windows_;
  std::vector<Monitor> monitors_;
  std::size_t primary_ = 0;
  std::map<EventListenerId, std::pair<std::string, EventListener>> listeners_;
  EventListenerId next_listener_ = 1;
  std::map<std::string, std::vector<std::shared_ptr<FakeChannel>>> channels_;
  std::uint64_t next_channel_ = 1;
  std::optional<int> exit_code_;
  mutable std::mutex main_mutex_;
  std::optional<std::thread::id> main_thread_;
  std::deque<std::function<void()>> main_queue_;
  PageGate page_gate_{true};  // closed while run() runs the set-up hook
};

}  // namespace ortavo::shell
