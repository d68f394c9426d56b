#include "shell/gtk/shell.hpp"

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <csignal>

#include "common/json.hpp"
#include "shell/bridge.hpp"
#include "shell/concat.hpp"
#include "shell/gtk/app_protocol.hpp"
#include "shell/gtk/window.hpp"

namespace ortavo::shell::gtk {

// One piece of work posted to the main thread, and whoever waits for it.
struct GtkShell::Wait {
  std::function<void()> work;
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  bool ran = false;
};

namespace {

struct Posted {
  std::function<void()> work;
};

gboolean run_posted(gpointer data) {
  static_cast<Posted*>(data)->work();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<Posted*>(data); }

// Work still queued when a loop ends must never run later, in a loop that another application runs in this
// process: the loop's token goes false at its end and the work is dropped. Always queued as a source of the
// main context, never run at once: g_main_context_invoke would run it on the calling thread whenever that
// thread can take the context (before the loop runs, or from another thread between its iterations).
void post(const std::shared_ptr<std::atomic<bool>>& loop_alive, std::function<void()> work) {
  auto guarded = [loop_alive, work = std::move(work)] {
    if (*loop_alive) work();
  };
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new Posted{std::move(guarded)}, free_posted);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

gboolean open_page_gate(gpointer gate) {
  static_cast<PageGate*>(gate)->open();
  return G_SOURCE_REMOVE;
}

}  // namespace

Result<std::shared_ptr<Application>> build_application(AppBuilder builder, AppConfig config) {
  auto shell = std::make_shared<GtkShell>(std::move(builder), std::move(config));
  if (auto ready = shell->init(); !ready) return std::unexpected(ready.error());
  return shell;
}

GtkShell::GtkShell(AppBuilder builder, AppConfig config)
    : builder_(std::move(builder)), config_(std::move(config)), main_thread_(std::this_thread::get_id()) {
  if (!builder_.states) builder_.states = std::make_shared<StateRegistry>();
}

GtkShell::~GtkShell() {
  if (context_) g_object_unref(context_);
}

Result<void> GtkShell::init() {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(ShellError{"no display to open windows on"});
  context_ = webkit_web_context_new();
  register_app_protocol(context_, config_, [this](WebKitURISchemeRequest* request) { take_bridge_request(request); });
  if (builder_.network_origins) {
    egress_ = std::make_unique<EgressTunnel>(*builder_.network_origins);
    auto proxy = egress_->listen();
    // Without its guard the web views would reach whatever a page or a redirect names: no start then. A guard
    // that cannot listen still holds them off the network, so only the support chat fails.
    if (!proxy) return std::unexpected(ShellError{concat("the network guard could not listen: ", proxy.error())});
    if (!proxy->listen_error.empty())
      g_printerr("the network guard could not listen (%s): the web views reach no network\n",
                 proxy->listen_error.c_str());
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy->address.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context_),
                                                           WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
  }
  for (const auto& trusted : builder_.trusted_certificates) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(trusted.pem.c_str(), -1, &error);
    if (!certificate) {
      g_clear_error(&error);
      continue;
    }
    webkit_web_context_allow_tls_certificate_for_host(context_, certificate, trusted.host.c_str());
    g_object_unref(certificate);
  }
  if (!builder_.interface_language.empty()) {
    const gchar* languages[] = {builder_.interface_language.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(context_, languages);
  }
  if (builder_.allow_automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       auto* shell = static_cast<GtkShell*>(self);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, shell->config_.product_name.c_str());
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       // WebDriver drives the first window's web view.
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                          auto* shell = static_cast<GtkShell*>(self);
                                          if (shell->windows_.empty()) return nullptr;
                                          return shell->windows_.front()->web_view();
                                        }),
                                        self);
                     }),
                     this);
  }
  return {};
}

void GtkShell::take_bridge_request(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  auto route = route_bridge_request(method ? method : "", webkit_uri_scheme_request_get_uri(request),
                                    origin ? std::optional<std::string_view>(origin) : std::nullopt);
  if (!route) {
    answer_bridge_request(request, route.error().status, encode_reply(Rejected{route.error().text}));
    return;
  }
  // The page speaks for the window whose web view sent the request, and for no other.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  auto sender = std::ranges::find(windows_, view, [](const auto& w) { return w->web_view(); });
  if (view == nullptr || sender == windows_.end()) {
    answer_bridge_request(request, 403, encode_reply(Rejected{"the request comes from no window of the application"}));
    return;
  }
  (*sender)->take_bridge_request(request, *route);
}

// --- windows -------------------------------------------------------------------------------------------------

std::shared_ptr<Window> GtkShell::window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto found = std::ranges::find(windows_, label, [](const auto& w) -> const std::string& { return w->label(); });
  return found == windows_.end() ? nullptr : *found;
}

std::vector<std::string> GtkShell::window_labels() {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::string> labels;
  for (const auto& w : windows_) labels.push_back(w->label());
  return labels;
}

Result<std::shared_ptr<Window>> GtkShell::build_window(const WindowConfig& config) {
  Result<std::shared_ptr<Window>> built = std::unexpected(ShellError{std::string(loop_unavailable_text)});
  auto ran = run_on_main_wait([&] { built = create_window(config); });
  if (!ran) return std::unexpected(ran.error());
  return built;
}

Result<std::shared_ptr<Window>> GtkShell::create_window(const WindowConfig& config) {
  if (config.label.empty()) return std::unexpected(ShellError{"a window needs a label"});
  if (window(config.label))
    return std::unexpected(ShellError{concat("a window with label `", config.label, "` already exists")});
  auto created = std::make_shared<GtkShellWindow>(*this, config);
  {
    std::lock_guard lock(windows_mutex_);
    windows_.push_back(created);
  }
  if (auto ready = created->create(); !ready) {
    std::lock_guard lock(windows_mutex_);
    std::erase(windows_, created);
    return std::unexpected(ready.error());
  }
  return created;
}

void GtkShell::window_event(GtkShellWindow& window, const WindowEvent& event) {
  if (builder_.window_event_handler) builder_.window_event_handler(window, event);
  auto listeners = window.listeners();  // a listener may add another
  for (const auto& listener : listeners) listener(event);
}

void GtkShell::window_destroyed(const std::string& label) {
  bool last = false;
  {
    std::lock_guard lock(windows_mutex_);
    std::erase_if(windows_, [&](const auto& w) { return w->label() == label; });
    last = windows_.empty();
  }
  // With the last window gone the shell asks to exit, as a desktop application does; the host may refuse.
  if (last && !exiting_) (void)request_exit();
}

Monitor describe_monitor(GdkMonitor* monitor) {
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  // GDK speaks in application pixels; the host works in device pixels.
  const int s = gdk_monitor_get_scale_factor(monitor);
  auto physical = [s](const GdkRectangle& r) {
    return PhysicalRect{r.x * s, r.y * s, std::uint32_t(std::max(0, r.width * s)),
                        std::uint32_t(std::max(0, r.height * s))};
  };
  const char* model = gdk_monitor_get_model(monitor);
  return Monitor{model ? model : "", physical(area), physical(work), double(s)};
}

Result<std::optional<Monitor>> GtkShell::primary_monitor() {
  return on_main([]() -> std::optional<Monitor> {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    return describe_monitor(monitor);
  });
}

Result<std::vector<Monitor>> GtkShell::available_monitors() {
  return on_main([]() {
    std::vector<Monitor> monitors;
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i)
      monitors.push_back(describe_monitor(gdk_display_get_monitor(display, i)));
    return monitors;
  });
}

Result<std::optional<Monitor>> GtkShell::monitor_from_point(double x, double y) {
  auto monitors = available_monitors();
  if (!monitors) return std::unexpected(monitors.error());
  for (const auto& monitor : *monitors) {
    const auto& a = monitor.area;
    if (x >= a.x && y >= a.y && x < double(a.x) + a.width && y < double(a.y) + a.height)
      return std::optional<Monitor>(monitor);
  }
  return std::optional<Monitor>{};
}

// --- events --------------------------------------------------------------------------------------------------

void GtkShell::emit_host_listeners(std::string_view event, const nlohmann::json& payload) {
  std::vector<EventListener> matching;
  {
    std::lock_guard lock(listeners_mutex_);
    for (const auto& [id, entry] : listeners_)
      if (entry.first == event) matching.push_back(entry.second);
  }
  for (const auto& listener : matching) listener(payload);
}

Result<void> GtkShell::emit(std::string_view event, const nlohmann::json& payload) {
  emit_host_listeners(event, payload);
  return deliver_to_pages(event, encode_payload(payload));
}

Result<void> GtkShell::emit_json_text(std::string_view event, std::string payload_json) {
  if (has_host_listener(event)) {
    // The host's own text; should it ever not read back, only the listeners go without it.
    if (auto parsed = ortavo::json::parse(payload_json)) emit_host_listeners(event, parsed->value);
  }
  return deliver_to_pages(event, std::move(payload_json));
}

bool GtkShell::has_host_listener(std::string_view event) {
  std::lock_guard lock(listeners_mutex_);
  return std::ranges::any_of(listeners_, [&](const auto& entry) { return entry.second.first == event; });
}

// Queued from the emitting thread into each page's outbox, where the page's channel messages queue too: what
// one thread sends a page, events and channel messages alike, reaches it in the order sent.
Result<void> GtkShell::deliver_to_pages(std::string_view event, std::string payload_json) {
  if (loop_has_ended()) return std::unexpected(ShellError{std::string(loop_unavailable_text)});
  std::vector<std::shared_ptr<GtkShellWindow>> windows;
  {
    std::lock_guard lock(windows_mutex_);
    windows = windows_;
  }
  for (const auto& w : windows) w->deliver_event(event, payload_json);
  return {};
}

Result<void> GtkShell::emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) {
  if (loop_has_ended()) return std::unexpected(ShellError{std::string(loop_unavailable_text)});
  if (auto target = std::static_pointer_cast<GtkShellWindow>(window(label)))
    target->deliver_event(event, encode_payload(payload));
  return {};
}

bool GtkShell::loop_has_ended() {
  std::lock_guard lock(waits_mutex_);
  return loop_ended_;
}

EventListenerId GtkShell::listen(std::string_view event, EventListener listener) {
  std::lock_guard lock(listeners_mutex_);
  const auto id = next_listener_++;
  listeners_[id] = {std::string(event), std::move(listener)};
  return id;
}

void GtkShell::unlisten(EventListenerId id) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.erase(id);
}

// --- main thread ---------------------------------------------------------------------------------------------

bool GtkShell::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

Result<void> GtkShell::run_on_main(std::function<void()> work) {
  if (on_main_thread()) {
    work();
    return {};
  }
  {
    std::lock_guard lock(waits_mutex_);
    if (loop_ended_) return std::unexpected(ShellError{std::string(loop_unavailable_text)});
  }
  post(loop_alive_, std::move(work));
  return {};
}

Result<void> GtkShell::run_on_main_wait(std::function<void()> work) {
  if (on_main_thread()) {
    work();
    return {};
  }
  auto wait = std::make_shared<Wait>();
  wait->work = std::move(work);
  {
    std::lock_guard lock(waits_mutex_);
    if (loop_ended_) return std::unexpected(ShellError{std::string(loop_unavailable_text)});
    waits_.insert(wait);
  }
  post(loop_alive_, [this, wait] {
    {
      std::lock_guard lock(waits_mutex_);
      waits_.erase(wait);
    }
    std::lock_guard lock(wait->mutex);
    if (wait->done) return;  // released at the loop's end: the waiter has gone on
    wait->work();
    wait->ran = wait->done = true;
    wait->done_signal.notify_all();
  });
  std::unique_lock lock(wait->mutex);
  wait->done_signal.wait(lock, [&] { return wait->done; });
  if (!wait->ran) return std::unexpected(ShellError{std::string(loop_unavailable_text)});
  return {};
}

void GtkShell::release_waiters() {
  std::set<std::shared_ptr<Wait>> waits;
  {
    std::lock_guard lock(waits_mutex_);
    loop_ended_ = true;
    waits.swap(waits_);
  }
  for (const auto& wait : waits) {
    std::lock_guard lock(wait->mutex);
    wait->done = true;
    wait->done_signal.notify_all();
  }
}

// --- run and exit --------------------------------------------------------------------------------------------

Result<void> GtkShell::exit(int code) {
  return run_on_main([this, code] {
    if (exiting_) return;
    ExitRequest request{code};
    if (on_run_event_) on_run_event_(*this, RunEvent{.kind = RunEventKind::exit_requested, .exit_request = &request});
    finish_exit(code);  // a request with a code is not refused
  });
}

Result<void> GtkShell::request_exit() {
  return run_on_main([this] {
    if (exiting_) return;
    ExitRequest request{};
    if (on_run_event_) on_run_event_(*this, RunEvent{.kind = RunEventKind::exit_requested, .exit_request = &request});
    if (!request.prevented) finish_exit(0);
  });
}

void GtkShell::stop_on_signal() {
  if (exiting_) return;
  if (on_run_event_) on_run_event_(*this, RunEvent{.kind = RunEventKind::stop_signal});
  (void)exit(0);
}

void GtkShell::finish_exit(int code) {
  exiting_ = true;
  exit_code_ = code;
  std::vector<std::shared_ptr<GtkShellWindow>> windows;
  {
    std::lock_guard lock(windows_mutex_);
    windows = windows_;
  }
  for (const auto& w : windows) (void)w->destroy();
  if (on_run_event_) on_run_event_(*this, RunEvent{.kind = RunEventKind::exit, .exit_code = code});
  gtk_main_quit();
}

int GtkShell::run(RunEventHandler on_run_event) {
  main_thread_ = std::this_thread::get_id();
  on_run_event_ = std::move(on_run_event);
  for (const auto& service : builder_.services) (void)service->start(*this);
  // The configured windows and the set-up hook run once the loop is up, so that the hook can wait on work that
  // other threads post to the main thread.
  post(loop_alive_, [this] {
    for (const auto& config : config_.windows) (void)create_window(config);
    if (builder_.setup) {
      // A hook that runs the loop itself must not keep the pages waiting for ever.
      const guint limit =
          g_timeout_add(static_cast<guint>(builder_.setup_hold_limit.count()), open_page_gate, &page_gate_);
      builder_.setup(*this);
      if (!page_gate_.is_open()) g_source_remove(limit);
    }
    page_gate_.open();
    if (on_run_event_) on_run_event_(*this, RunEvent{.kind = RunEventKind::ready});
  });
  // The end of the session, or a plain `kill`, quits as the menu's quit does: the exit event then puts back what
  // the client changed on the desktop (its system proxy) instead of leaving it pointed at nothing.
  std::vector<guint> stop_signals;
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    stop_signals.push_back(g_unix_signal_add(
        signal,
        +[](gpointer shell) -> gboolean {
          static_cast<GtkShell*>(shell)->stop_on_signal();
          return G_SOURCE_CONTINUE;
        },
        this));
  gtk_main();
  for (guint source : stop_signals) g_source_remove(source);
  *loop_alive_ = false;
  release_waiters();
  for (const auto& service : builder_.services) service->stop();
  return exit_code_;
}

}  // namespace ortavo::shell::gtk
