// The real shell on GTK 3 + WebKitGTK 4.1. The event loop runs on the thread that calls run(); every window
// and web-view operation is carried there.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "shell/gtk/egress_tunnel.hpp"
#include "shell/page_gate.hpp"
#include "shell/shell.hpp"

namespace ortavo::shell::gtk {

class GtkShellWindow;

Monitor describe_monitor(GdkMonitor* monitor);

// Builds the application: GTK must be able to open a display. The config is kept for the application's life.
Result<std::shared_ptr<Application>> build_application(AppBuilder builder, AppConfig config);

class GtkShell final : public Application {
 public:
  GtkShell(AppBuilder builder, AppConfig config);
  ~GtkShell() override;

  Result<void> init();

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
  Result<void> emit_json_text(std::string_view event, std::string payload_json) override;
  EventListenerId listen(std::string_view event, EventListener listener) override;
  void unlisten(EventListenerId id) override;
  Result<void> exit(int code) override;
  Result<void> request_exit() override;
  bool on_main_thread() const override;
  Result<void> run_on_main(std::function<void()> work) override;
  Result<void> run_on_main_wait(std::function<void()> work) override;
  const std::vector<std::shared_ptr<Service>>& services() const override { return builder_.services; }
  int run(RunEventHandler on_run_event) override;

  // Main thread only, for the windows.
  WebKitWebContext* web_context() const { return context_; }
  const CommandHandler& command_handler() const { return builder_.command_handler; }
  bool automation_allowed() const { return builder_.allow_automation; }
  bool accelerated_compositing() const { return builder_.accelerated_compositing; }
  void window_event(GtkShellWindow& window, const WindowEvent& event);
  void window_destroyed(const std::string& label);
  void emit_host_listeners(std::string_view event, const nlohmann::json& payload);
  // Holds the pages' messages until the set-up hook has ended.
  PageGate& page_gate() { return page_gate_; }

 private:
  struct Wait;
  // Main thread: a request to the bridge's origin; a bridge request from a page of a window goes to the window.
  void take_bridge_request(WebKitURISchemeRequest* request);
  void finish_exit(int code);
  // A stop signal: the run-event handler hears of it, then the loop ends with code 0.
  void stop_on_signal();
  void release_waiters();
  Result<std::shared_ptr<Window>> create_window(const WindowConfig& config);
  Result<void> deliver_to_pages(std::string_view event, std::string payload_json);
  bool has_host_listener(std::string_view event);
  bool loop_has_ended();

  AppBuilder builder_;
  AppConfig config_;
  RunEventHandler on_run_event_;
  WebKitWebContext* context_ = nullptr;
  std::unique_ptr<EgressTunnel> egress_;  // the web views' network guard, when the builder admits origins
  std::thread::id main_thread_;
  std::vector<std::shared_ptr<GtkShellWindow>> windows_;  // main thread only, in creation order
  std::mutex windows_mutex_;                              // guards windows_ for lookups from other threads
  std::mutex listeners_mutex_;
  std::map<EventListenerId, std::pair<std::string, EventListener>> listeners_;
  EventListenerId next_listener_ = 1;
  std::mutex waits_mutex_;
  std::set<std::shared_ptr<Wait>> waits_;
  bool loop_ended_ = false;  // guarded by waits_mutex_
  std::atomic<bool> exiting_ = false;
  std::shared_ptr<std::atomic<bool>> loop_alive_ = std::make_shared<std::atomic<bool>>(true);
  int exit_code_ = 0;
  PageGate page_gate_{false};  // main thread only
};

}  // namespace ortavo::shell::gtk
