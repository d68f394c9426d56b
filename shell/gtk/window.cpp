#include "shell/gtk/window.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "common/wipe.hpp"
#include "shell/assets.hpp"
#include "shell/bridge_script.hpp"
#include "shell/capabilities.hpp"
#include "shell/concat.hpp"
#include "shell/gtk/app_protocol.hpp"
#include "shell/gtk/shell.hpp"

namespace ortavo::shell::gtk {

// A channel of one page: sends are numbered and queued under the lock, so the page's outbox holds them in the
// order sent even from several threads; the page delivers them by number all the same.
class GtkPageChannel final : public Channel {
 public:
  GtkPageChannel(std::weak_ptr<GtkShellWindow> window, std::shared_ptr<PageOutbox> page, std::uint64_t id)
      : window_(std::move(window)), page_(std::move(page)), id_(id) {}

  std::uint64_t id() const override { return id_; }

  std::expected<void, std::string> send(const nlohmann::json& message) override {
    PageOutbox::Pushed pushed;
    {
      std::lock_guard lock(mutex_);
      pushed = page_->push({{}, encode_channel_delivery(id_, next_index_, message)});
      if (pushed == PageOutbox::Pushed::closed) return std::unexpected("the channel's page is gone");
      ++next_index_;
    }
    if (pushed == PageOutbox::Pushed::flush) {
      if (auto window = window_.lock()) window->schedule_flush(page_);
    }
    return {};
  }

  bool has_room() override { return page_->has_room(); }
  void when_room(std::function<void()> ready) override { page_->when_room(std::move(ready)); }

 private:
  std::weak_ptr<GtkShellWindow> window_;
  std::shared_ptr<PageOutbox> page_;
  std::uint64_t id_;
  std::mutex mutex_;
  std::uint64_t next_index_ = 0;
};

namespace {

std::uint32_t to_physical(double logical, double scale) {
  return static_cast<std::uint32_t>(std::clamp(std::round(logical * scale), 0.0, 4294967295.0));
}
std::int32_t to_physical_signed(double logical, double scale) {
  return static_cast<std::int32_t>(std::clamp(std::round(logical * scale), -2147483648.0, 2147483647.0));
}

}  // namespace

GtkShellWindow::GtkShellWindow(GtkShell& shell, WindowConfig config) : shell_(shell), config_(std::move(config)) {
  if (config_.min_width || config_.min_height)
    min_size_ = LogicalSize{config_.min_width.value_or(0), config_.min_height.value_or(0)};
  background_ = config_.background;
}

GtkShellWindow::~GtkShellWindow() {
  auto release = [content = content_, css = css_, asking = delivery_request_] {
    if (content) g_object_unref(content);
    if (css) g_object_unref(css);
    if (asking) g_object_unref(asking);
  };
  // The last hold on a window may go on another thread (an emit there copies the list of windows); its toolkit
  // objects still go on the main thread, or with the process once the loop has ended.
  if (shell_.on_main_thread())
    release();
  else
    (void)shell_.run_on_main(std::move(release));
}

Result<void> GtkShellWindow::create() {
  content_ = webkit_user_content_manager_new();
  const std::string script = bridge_script(config_.label);
  const std::string allowed = std::string(app_origin) + "/*";
  const char* allow_list[] = {allowed.c_str(), nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content_, user_script);
  webkit_user_script_unref(user_script);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_.web_context(),
                                       "user-content-manager", content_, "is-controlled-by-automation",
                                       gboolean(shell_.automation_allowed()), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // Only the application's own pages load here; they read the clipboard for its paste actions (a proxy list),
  // which WebKit otherwise refuses to scripts altogether.
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  if (!shell_.accelerated_compositing())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (g_getenv("ORTAVO_SHELL_CONSOLE")) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  // A crashed page is a gone page: its channels must fail from now on.
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                     static_cast<GtkShellWindow*>(self)->new_page();
                   }),
                   this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, config_.title.c_str());
  if (config_.width > 0 && config_.height > 0)
    gtk_window_set_default_size(window, int(std::lround(config_.width)), int(std::lround(config_.height)));
  gtk_window_set_decorated(window, config_.decorations);
  // A window the user may not resize is still resizable to the toolkit, held at the size last asked for by
  // equal minimum and maximum hints (which also tell the window manager): the toolkit sizes a window it may not
  // resize by its content's natural size, and a web view's never drops below the largest it has had.
  if (!config_.resizable && config_.width > 0 && config_.height > 0)
    fixed_size_ = LogicalSize{std::round(config_.width), std::round(config_.height)};
  gtk_window_set_keep_above(window, config_.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config_.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, config_.skip_taskbar);
  gtk_window_set_focus_on_map(window, config_.focus);
  gtk_window_set_deletable(window, config_.closable);
  if (config_.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (config_.x && config_.y) gtk_window_move(window, int(std::lround(*config_.x)), int(std::lround(*config_.y)));
  css_ = gtk_css_provider_new();
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css_),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  apply_background();
  apply_size_hints();
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  if (!config_.drag_drop) gtk_drag_dest_unset(GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  // Before the web view's own handlers, which take the press; both return FALSE and leave it to them.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale), this);

  std::string address = config_.url;
  if (!is_app_address(address)) address = std::string(app_origin) + "/" + address;
  webkit_web_view_load_uri(view_, address.c_str());
  if (config_.visible) gtk_widget_show(window_);
  return {};
}

// --- operations ----------------------------------------------------------------------------------------------

Result<void> GtkShellWindow::on_window(const std::function<Result<void>(GtkWindow*)>& work) {
  Result<void> result = std::unexpected(ShellError{std::string(window_gone_text)});
  auto ran = shell_.run_on_main_wait([&] {
    if (window_ != nullptr) result = work(GTK_WINDOW(window_));
  });
  if (!ran) return std::unexpected(ran.error());
  return result;
}

template <class T>
Result<T> GtkShellWindow::read(const std::function<T(GtkWindow*)>& getter) {
  std::optional<T> value;
  auto done = on_window([&](GtkWindow* window) -> Result<void> {
    value.emplace(getter(window));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return std::move(*value);
}

Result<void> GtkShellWindow::call(void (*operation)(GtkWindow*)) {
  return on_window([operation](GtkWindow* w) -> Result<void> {
    operation(w);
    return {};
  });
}

double GtkShellWindow::scale() const { return window_ ? gtk_widget_get_scale_factor(window_) : 1.0; }

Result<bool> GtkShellWindow::is_visible() {
  return read<bool>([](GtkWindow* w) { return bool(gtk_widget_get_visible(GTK_WIDGET(w))); });
}
Result<bool> GtkShellWindow::is_focused() {
  return read<bool>([](GtkWindow* w) { return bool(gtk_window_is_active(w)); });
}
Result<bool> GtkShellWindow::is_minimized() {
  return read<bool>([this](GtkWindow*) { return minimized_; });
}
Result<bool> GtkShellWindow::is_maximized() {
  return read<bool>([](GtkWindow* w) { return bool(gtk_window_is_maximized(w)); });
}
Result<bool> GtkShellWindow::is_fullscreen() {
  return read<bool>([](GtkWindow* w) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w));
    return native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN);
  });
}
Result<std::optional<Monitor>> GtkShellWindow::current_monitor() {
  return read<std::optional<Monitor>>([](GtkWindow* w) -> std::optional<Monitor> {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w));
    GdkMonitor* monitor = nullptr;
    if (native) {
      monitor = gdk_display_get_monitor_at_window(display, native);
    } else {
      int x = 0, y = 0;
      gtk_window_get_position(w, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
    if (!monitor) return std::nullopt;
    return describe_monitor(monitor);
  });
}
Result<double> GtkShellWindow::scale_factor() {
  return read<double>([this](GtkWindow*) { return scale(); });
}
Result<PhysicalPosition> GtkShellWindow::outer_position() {
  return read<PhysicalPosition>([this](GtkWindow* w) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w));
    int x = 0, y = 0;
    if (native && gtk_widget_get_realized(GTK_WIDGET(w))) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(native, &frame);
      x = frame.x, y = frame.y;
    } else {
      gtk_window_get_position(w, &x, &y);
    }
    return PhysicalPosition{to_physical_signed(x, scale()), to_physical_signed(y, scale())};
  });
}
Result<PhysicalPosition> GtkShellWindow::inner_position() {
  return read<PhysicalPosition>([this](GtkWindow* w) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w));
    int x = 0, y = 0;
    if (native && gtk_widget_get_realized(GTK_WIDGET(w)))
      gdk_window_get_origin(native, &x, &y);
    else
      gtk_window_get_position(w, &x, &y);
    return PhysicalPosition{to_physical_signed(x, scale()), to_physical_signed(y, scale())};
  });
}
Result<PhysicalSize> GtkShellWindow::outer_size() {
  return read<PhysicalSize>([this](GtkWindow* w) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w));
    int width = 0, height = 0;
    if (native && gtk_widget_get_realized(GTK_WIDGET(w))) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(native, &frame);
      width = frame.width, height = frame.height;
    } else {
      gtk_window_get_size(w, &width, &height);
    }
    return PhysicalSize{to_physical(width, scale()), to_physical(height, scale())};
  });
}
Result<PhysicalSize> GtkShellWindow::inner_size() {
  return read<PhysicalSize>([this](GtkWindow* w) {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    return PhysicalSize{to_physical(width, scale()), to_physical(height, scale())};
  });
}

Result<void> GtkShellWindow::show() {
  return call([](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
}
Result<void> GtkShellWindow::hide() {
  return call([](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
}
Result<void> GtkShellWindow::minimize() { return call(gtk_window_iconify); }
Result<void> GtkShellWindow::unminimize() { return call(gtk_window_deiconify); }
Result<void> GtkShellWindow::maximize() {
  return on_window([this](GtkWindow* w) -> Result<void> {
    if (!config_.maximizable || !config_.resizable)
      return std::unexpected(ShellError{"the window cannot be maximized"});
    gtk_window_maximize(w);
    return {};
  });
}
Result<void> GtkShellWindow::unmaximize() { return call(gtk_window_unmaximize); }
Result<void> GtkShellWindow::toggle_maximize() {
  return on_window([this](GtkWindow* w) -> Result<void> {
    if (gtk_window_is_maximized(w)) {
      gtk_window_unmaximize(w);
    } else {
      if (!config_.maximizable || !config_.resizable)
        return std::unexpected(ShellError{"the window cannot be maximized"});
      gtk_window_maximize(w);
    }
    return {};
  });
}
Result<void> GtkShellWindow::set_focus() { return call(gtk_window_present); }
Result<void> GtkShellWindow::set_always_on_top(bool on_top) {
  return on_window([on_top](GtkWindow* w) -> Result<void> {
    gtk_window_set_keep_above(w, on_top);
    return {};
  });
}
Result<void> GtkShellWindow::set_size(PhysicalSize inner) {
  return on_window([this, inner](GtkWindow* w) -> Result<void> {
    const double s = scale();
    resize_to(w, {inner.width / s, inner.height / s});
    return {};
  });
}
Result<void> GtkShellWindow::set_logical_size(LogicalSize inner) {
  return on_window([this, inner](GtkWindow* w) -> Result<void> {
    resize_to(w, inner);
    return {};
  });
}
void GtkShellWindow::resize_to(GtkWindow* window, LogicalSize inner) {
  const int width = std::max(1, int(std::lround(inner.width))), height = std::max(1, int(std::lround(inner.height)));
  if (!config_.resizable) {
    fixed_size_ = LogicalSize{double(width), double(height)};
    apply_size_hints();
  }
  gtk_window_resize(window, width, height);
}
Result<void> GtkShellWindow::set_position(PhysicalPosition outer) {
  return on_window([this, outer](GtkWindow* w) -> Result<void> {
    const double s = scale();
    gtk_window_move(w, int(std::lround(outer.x / s)), int(std::lround(outer.y / s)));
    return {};
  });
}
Result<void> GtkShellWindow::set_min_size(std::optional<LogicalSize> minimum) {
  return on_window([this, minimum](GtkWindow*) -> Result<void> {
    min_size_ = minimum;
    apply_size_hints();
    return {};
  });
}
Result<void> GtkShellWindow::set_background(Rgba colour) {
  return on_window([this, colour](GtkWindow*) -> Result<void> {
    background_ = colour;
    apply_background();
    return {};
  });
}
Result<void> GtkShellWindow::start_dragging() {
  return on_window([this](GtkWindow* w) -> Result<void> {
    // The page asks after its own press; once that press is over there is nothing left to drag with, and a move
    // started then would follow the pointer with no button held.
    if (!held_press_) return std::unexpected(ShellError{"no primary-button press to drag the window with"});
    const HeldPress press = *held_press_;
    held_press_.reset();
    gtk_window_begin_move_drag(w, int(press.button), press.root_x, press.root_y, press.time);
    return {};
  });
}
// Raises delete-event, which the close-requested handlers may refuse.
Result<void> GtkShellWindow::close() { return call(gtk_window_close); }
Result<void> GtkShellWindow::destroy() {
  return call([](GtkWindow* w) { gtk_widget_destroy(GTK_WIDGET(w)); });
}
Result<void> GtkShellWindow::show_web_view() {
  return call([](GtkWindow* w) { gtk_widget_show(gtk_bin_get_child(GTK_BIN(w))); });
}
Result<void> GtkShellWindow::hide_web_view() {
  return call([](GtkWindow* w) { gtk_widget_hide(gtk_bin_get_child(GTK_BIN(w))); });
}

void GtkShellWindow::on_event(WindowEventListener listener) {
  (void)shell_.run_on_main_wait([&] { listeners_.push_back(std::move(listener)); });
}

void GtkShellWindow::apply_size_hints() {
  GdkGeometry geometry{};
  int mask = 0;
  if (fixed_size_) {
    geometry.min_width = geometry.max_width = int(std::lround(fixed_size_->width));
    geometry.min_height = geometry.max_height = int(std::lround(fixed_size_->height));
    mask = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
  } else if (min_size_) {
    geometry.min_width = std::max(1, int(std::lround(min_size_->width)));
    geometry.min_height = std::max(1, int(std::lround(min_size_->height)));
    mask = GDK_HINT_MIN_SIZE;
  }
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GdkWindowHints(mask));
}

void GtkShellWindow::apply_background() {
  if (!background_) return;
  const auto& c = *background_;
  GdkRGBA rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
  webkit_web_view_set_background_color(view_, &rgba);
  const std::string css = concat("window { background-color: rgba(", c.r, ",", c.g, ",", c.b, ",", c.a / 255.0, "); }");
  gtk_css_provider_load_from_data(css_, css.c_str(), -1, nullptr);
}

// --- events --------------------------------------------------------------------------------------------------

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto& window = *static_cast<GtkShellWindow*>(self);
  WindowEvent event{.kind = WindowEventKind::close_requested};
  window.shell_.window_event(window, event);
  if (event.close_prevented) return TRUE;
  return FALSE;  // GTK destroys the window
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto& window = *static_cast<GtkShellWindow*>(self);
  auto keep = window.shared_from_this();  // the shell drops its reference below
  window.current_page()->close();
  window.drop_delivery_request();
  g_signal_handlers_disconnect_by_data(window.view_, self);
  window.window_ = nullptr;
  window.view_ = nullptr;
  window.shell_.window_event(window, WindowEvent{.kind = WindowEventKind::destroyed});
  window.shell_.window_destroyed(window.config_.label);
}

gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
  auto& window = *static_cast<GtkShellWindow*>(self);
  int w = 0, h = 0, x = 0, y = 0;
  gtk_window_get_size(GTK_WINDOW(window.window_), &w, &h);
  gtk_window_get_position(GTK_WINDOW(window.window_), &x, &y);
  const double s = window.scale();
  const PhysicalSize size{to_physical(w, s), to_physical(h, s)};
  const PhysicalPosition position{to_physical_signed(x, s), to_physical_signed(y, s)};
  if (size != window.last_size_) {
    window.last_size_ = size;
    window.shell_.window_event(window, WindowEvent{.kind = WindowEventKind::resized, .size = size});
  }
  if (position != window.last_position_) {
    window.last_position_ = position;
    window.shell_.window_event(window, WindowEvent{.kind = WindowEventKind::moved, .position = position});
  }
  return FALSE;
}

gboolean GtkShellWindow::on_focus(GtkWidget*, GdkEvent* event, gpointer self) {
  auto& window = *static_cast<GtkShellWindow*>(self);
  const bool gained = event->focus_change.in != 0;
  window.shell_.window_event(window, WindowEvent{.kind = WindowEventKind::focused, .focused = gained});
  return FALSE;
}

gboolean GtkShellWindow::on_button(GtkWidget*, GdkEvent* event, gpointer self) {
  auto& window = *static_cast<GtkShellWindow*>(self);
  const auto& button = event->button;
  if (button.button != GDK_BUTTON_PRIMARY) return FALSE;
  if (button.type == GDK_BUTTON_PRESS)
    window.held_press_ =
        HeldPress{button.button, int(std::lround(button.x_root)), int(std::lround(button.y_root)), button.time};
  else if (button.type == GDK_BUTTON_RELEASE)
    window.held_press_.reset();
  return FALSE;
}

gboolean GtkShellWindow::on_window_state(GtkWidget*, GdkEvent* event, gpointer self) {
  auto& window = *static_cast<GtkShellWindow*>(self);
  const auto& state = event->window_state;
  if (state.changed_mask & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED)) {
    window.minimized_ = (state.new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    // Minimizing and restoring are size changes to the host, as on the platform the host was written for.
    window.shell_.window_event(window, WindowEvent{.kind = WindowEventKind::resized, .size = window.last_size_});
  }
  return FALSE;
}

void GtkShellWindow::on_scale(GObject*, GParamSpec*, gpointer self) {
  auto& window = *static_cast<GtkShellWindow*>(self);
  window.shell_.window_event(
      window, WindowEvent{.kind = WindowEventKind::scale_factor_changed, .scale_factor = window.scale()});
}

gboolean GtkShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Our pages never leave the application's origin; anything else would get the bridge's neighbourhood.
    if (uri == nullptr || !is_app_address(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

void GtkShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer self) {
  if (load_event == WEBKIT_LOAD_COMMITTED) static_cast<GtkShellWindow*>(self)->new_page();
}

void GtkShellWindow::new_page() {
  std::shared_ptr<PageOutbox> gone;
  {
    std::lock_guard lock(page_mutex_);
    gone = std::exchange(page_, std::make_shared<PageOutbox>());
  }
  gone->close();
  drop_delivery_request();
  page_listeners_.clear();
  page_channels_.clear();
}

void GtkShellWindow::drop_delivery_request() {
  if (delivery_request_) g_object_unref(std::exchange(delivery_request_, nullptr));
  batch_on_way_ = false;
}

std::shared_ptr<PageOutbox> GtkShellWindow::current_page() {
  std::lock_guard lock(page_mutex_);
  return page_;
}

// --- the page bridge -----------------------------------------------------------------------------------------

namespace {

// The request's body whole, in one buffer of ours: it may carry a secret, so a buffer it outgrows is wiped
// before it goes, and the caller wipes the last. None when it cannot be read.
std::optional<std::vector<char>> read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  std::vector<char> body;
  if (stream == nullptr) return body;
  std::size_t size = 0;
  GError* error = nullptr;
  for (;;) {
    if (body.size() - size < 4096) {
      std::vector<char> larger(std::max<std::size_t>(16384, body.size() * 2));
      std::copy_n(body.data(), size, larger.data());
      ortavo::wipe::buffer("page message", body);
      body.swap(larger);
    }
    const gssize read = g_input_stream_read(stream, body.data() + size, body.size() - size, nullptr, &error);
    if (read <= 0) break;
    size += std::size_t(read);
  }
  g_object_unref(stream);
  if (error) {
    g_clear_error(&error);
    ortavo::wipe::buffer("page message", body);
    return std::nullopt;
  }
  body.resize(size);
  return body;
}

}  // namespace

void GtkShellWindow::take_bridge_request(WebKitURISchemeRequest* request, BridgeRoute route) {
  if (route == BridgeRoute::message)
    take_message(request);
  else
    take_delivery_request(request);
}

void GtkShellWindow::take_message(WebKitURISchemeRequest* request) {
  g_object_ref(request);
  // The reply may come from any thread, at most once (the responder sees to that); it is handed back here,
  // unless its page has gone, and WebKit with it has dropped the request.
  GtkShell* shell = &shell_;
  auto respond = [shell, request, page = current_page()](Outcome outcome) {
    auto posted = shell->run_on_main([request, page, text = encode_reply(outcome)]() mutable {
      if (!page->is_closed()) answer_bridge_request(request, 200, std::move(text));
      g_object_unref(request);
    });
    // After the loop has ended nobody waits for the page any more; the request is left to the process's end.
    (void)posted;
  };
  auto body = read_body(request);
  if (!body) {
    respond(Rejected{"the bridge message could not be read"});
    return;
  }
  auto message = take_page_message(*body);
  if (!message) {
    respond(Rejected{message.error()});
    return;
  }
  handle_page_message(std::move(*message), std::move(respond));
}

void GtkShellWindow::take_delivery_request(WebKitURISchemeRequest* request) {
  // The page asks again only as it takes its batch: a second request while one waits is not its bridge's.
  if (delivery_request_ != nullptr) {
    answer_bridge_request(request, 409, encode_reply(Rejected{"the page already waits for its deliveries"}));
    return;
  }
  delivery_request_ = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  auto page = current_page();
  if (std::exchange(batch_on_way_, false)) (void)page->batch_taken();
  flush(page);
}

void GtkShellWindow::handle_page_message(PageMessage message, std::function<void(Outcome)> reply) {
  // Held whole until the gate lets it through; moved, never copied, since its arguments may carry a secret.
  auto held = std::make_shared<PageMessage>(std::move(message));
  shell_.page_gate().pass([self = weak_from_this(), held, reply = std::move(reply)]() mutable {
    if (auto window = self.lock(); window && window->window_ != nullptr)
      window->dispatch_page_message(std::move(*held), std::move(reply));
    else
      reply(Rejected{std::string(window_gone_text)});
  });
}

void GtkShellWindow::dispatch_page_message(PageMessage message, std::function<void(Outcome)> reply) {
  // The label is the one this web view was created for, never one the page names.
  const std::string& label = config_.label;
  if (auto permission = required_permission(message)) {
    if (auto refusal = capability_refusal(shell_.config().capabilities, label, *permission)) {
      reply(Rejected{*refusal});
      return;
    }
  }
  if (auto* invoke = std::get_if<PageInvoke>(&message)) {
    // The page registers a channel before it names it, so the channels known now are all this call can name;
    // the copy lets a task command decode its arguments on any thread.
    ChannelResolver channels = [page = current_page(),
                                known = page_channels_](std::uint64_t id) -> std::shared_ptr<Channel> {
      auto found = known.find(id);
      if (page->is_closed() || found == known.end()) return nullptr;
      return found->second;
    };
    // Moved, not copied: the arguments may carry a secret, and the invocation's copy is the one a command wipes.
    route_invocation(Invocation(shell_.shared_from_this(), label, invoke->command, std::move(invoke->body),
                                Responder(std::move(reply)), std::move(channels), std::move(invoke->repeated)),
                     shell_.command_handler());
  } else if (const auto* listen = std::get_if<PageListen>(&message)) {
    page_listeners_[listen->event].insert(listen->id);
    reply(Resolved{listen->id});
  } else if (const auto* unlisten = std::get_if<PageUnlisten>(&message)) {
    auto found = page_listeners_.find(unlisten->event);
    if (found != page_listeners_.end()) found->second.erase(unlisten->id);
    reply(Resolved{nullptr});
  } else if (const auto* emit = std::get_if<PageEmit>(&message)) {
    auto sent = emit->target ? shell_.emit_to(*emit->target, emit->event, emit->payload)
                             : shell_.emit(emit->event, emit->payload);
    if (sent)
      reply(Resolved{nullptr});
    else
      reply(Rejected{sent.error().text});
  } else if (const auto* channel = std::get_if<PageChannel>(&message)) {
    page_channels_.try_emplace(channel->id,
                               std::make_shared<GtkPageChannel>(weak_from_this(), current_page(), channel->id));
    reply(Resolved{nullptr});
  }
}

void GtkShellWindow::deliver_event(std::string_view event, std::string_view payload_json) {
  auto page = current_page();
  if (page->push({std::string(event), encode_event_delivery(event, payload_json)}) == PageOutbox::Pushed::flush)
    schedule_flush(page);
}

void GtkShellWindow::schedule_flush(const std::shared_ptr<PageOutbox>& page) {
  // A flush that the loop never runs leaves nobody waiting: the loop's end destroys the windows, which closes
  // their pages.
  (void)shell_.run_on_main([self = weak_from_this(), page] {
    if (auto window = self.lock()) window->flush(page);
  });
}

void GtkShellWindow::flush(const std::shared_ptr<PageOutbox>& page) {
  // The page takes its next batch when it asks for it; what is queued waits until then.
  if (delivery_request_ == nullptr || page != current_page()) return;
  // Events are filtered here, as late as can be: the page gets those it listens for when it takes them.
  std::vector<PageDelivery> batch = page->take_batch([this](const PageDelivery& delivery) {
    if (view_ == nullptr) return false;
    if (delivery.event.empty()) return true;
    auto found = page_listeners_.find(delivery.event);
    return found != page_listeners_.end() && !found->second.empty();
  });
  if (batch.empty()) return;
  std::size_t size = 2;
  for (const auto& delivery : batch) size += delivery.text.size() + 1;
  std::string text;
  text.reserve(size);
  text += '[';
  for (const auto& delivery : batch) {
    if (text.size() > 1) text += ',';
    text += delivery.text;
  }
  text += ']';
  batch_on_way_ = true;
  WebKitURISchemeRequest* request = std::exchange(delivery_request_, nullptr);
  answer_bridge_request(request, 200, std::move(text));
  g_object_unref(request);
}

}  // namespace ortavo::shell::gtk
