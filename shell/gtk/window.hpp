// One window of the real shell with its one web view and the page bridge of that web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "shell/bridge.hpp"
#include "shell/page_outbox.hpp"
#include "shell/shell.hpp"

namespace ortavo::shell::gtk {

class GtkShell;
class GtkPageChannel;

class GtkShellWindow final : public Window, public std::enable_shared_from_this<GtkShellWindow> {
 public:
  GtkShellWindow(GtkShell& shell, WindowConfig config);
  ~GtkShellWindow() override;

  // Main thread: creates the native window and web view and starts loading the page.
  Result<void> create();

  const std::string& label() const override { return config_.label; }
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

  // Any thread: queues a host event for the current page, behind what was sent to it before.
  void deliver_event(std::string_view event, std::string_view payload_json);
  // Any thread: after a push into `page` answered flush, hands the page what it holds from the main thread.
  void schedule_flush(const std::shared_ptr<PageOutbox>& page);
  // Main thread: a bridge request from this window's web view, from our origin; it is answered once, or
  // dropped with the page it came from.
  void take_bridge_request(WebKitURISchemeRequest* request, BridgeRoute route);
  // Main thread only.
  const std::vector<WindowEventListener>& listeners() const { return listeners_; }
  WebKitWebView* web_view() const { return view_; }

 private:
  // Runs `work` on the main thread with the native window, failing when it is gone.
  Result<void> on_window(const std::function<Result<void>(GtkWindow*)>& work);
  template <class T>
  Result<T> read(const std::function<T(GtkWindow*)>& getter);
  Result<void> call(void (*operation)(GtkWindow*));
  double scale() const;
  void resize_to(GtkWindow* window, LogicalSize inner);  // main thread

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_button(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEvent*, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);

  void take_message(WebKitURISchemeRequest* request);
  // Holds the page's request for deliveries until there are some.
  void take_delivery_request(WebKitURISchemeRequest* request);
  void handle_page_message(PageMessage message, std::function<void(Outcome)> reply);
  // The same once the page gate lets it through.
  void dispatch_page_message(PageMessage message, std::function<void(Outcome)> reply);
  void new_page();
  // Main thread: the page's request for deliveries is dropped unanswered (the page it came from is gone).
  void drop_delivery_request();
  std::shared_ptr<PageOutbox> current_page();
  // Main thread: answers the page's request for deliveries with its next batch, when it has asked and
  // something is queued.
  void flush(const std::shared_ptr<PageOutbox>& page);
  void apply_size_hints();
  void apply_background();

  GtkShell& shell_;
  WindowConfig config_;
  GtkWidget* window_ = nullptr;  // null once destroyed
  WebKitWebView* view_ = nullptr;
  // The primary-button press on the web view that is still held (main thread only): a drag of the window starts
  // from it, with its own position and time, as the window manager expects of a press that moves a window.
  struct HeldPress {
    guint button;
    int root_x, root_y;
    guint32 time;
  };
  std::optional<HeldPress> held_press_;
  WebKitUserContentManager* content_ = nullptr;
  GtkCssProvider* css_ = nullptr;
  std::optional<LogicalSize> min_size_;
  std::optional<LogicalSize> fixed_size_;  // a window the user may not resize: the size last asked for
  std::optional<Rgba> background_;
  std::vector<WindowEventListener> listeners_;
  PhysicalSize last_size_;
  PhysicalPosition last_position_;
  bool minimized_ = false;
  // The current page: its listeners (event -> ids), its channels (one object per channel, so that every command
  // naming a channel numbers its messages on from the others), and its outbox, which any thread reads under
  // page_mutex_ and which stands for the page's life.
  std::map<std::string, std::set<std::uint64_t>, std::less<>> page_listeners_;
  std::map<std::uint64_t, std::shared_ptr<GtkPageChannel>> page_channels_;
  std::mutex page_mutex_;
  std::shared_ptr<PageOutbox> page_ = std::make_shared<PageOutbox>();
  // The current page's request for deliveries, held until there is a batch for it (main thread only), and
  // whether the page has a batch it has not asked past yet.
  WebKitURISchemeRequest* delivery_request_ = nullptr;
  bool batch_on_way_ = false;
  friend class GtkPageChannel;
};

}  // namespace ortavo::shell::gtk
