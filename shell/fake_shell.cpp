#include "shell/fake_shell.hpp"

#include <algorithm>
#include <cmath>

#include "common/json.hpp"
#include "shell/bridge.hpp"
#include "shell/concat.hpp"

namespace ortavo::shell {
namespace {

std::string size_text(PhysicalSize size) { return concat(size.width, "x", size.height); }

std::uint32_t physical(double logical, double scale) {
  return static_cast<std::uint32_t>(std::clamp(std::round(logical * scale), 0.0, 4294967295.0));
}

}  // namespace

// --- windows -------------------------------------------------------------------------------------------------

FakeWindow::FakeWindow(FakeApplication& app, WindowConfig config) : app_(app), config_(std::move(config)) {
  state.visible = config_.visible;
  state.always_on_top = config_.always_on_top;
  state.inner_size = {physical(config_.width, 1.0), physical(config_.height, 1.0)};
  state.outer_size = state.inner_size;
  state.outer_position = {static_cast<std::int32_t>(config_.x.value_or(0)),
                          static_cast<std::int32_t>(config_.y.value_or(0))};
  state.inner_position = state.outer_position;
  state.background = config_.background;
  if (config_.min_width || config_.min_height)
    state.min_size = LogicalSize{config_.min_width.value_or(0), config_.min_height.value_or(0)};
}

Result<void> FakeWindow::step(std::string_view op, std::string detail) {
  std::string key = concat(config_.label, ".", op);
  app_.record(detail.empty() ? key : concat(key, " ", detail));
  if (auto failure = app_.failure_for(key)) return std::unexpected(*failure);
  if (destroyed_) return std::unexpected(ShellError{std::string(window_gone_text)});
  return {};
}

template <class T>
Result<T> FakeWindow::query(std::string_view op, const T& value) {
  if (auto done = step(op); !done) return std::unexpected(done.error());
  return value;
}

Result<bool> FakeWindow::is_visible() { return query("is_visible", state.visible); }
Result<bool> FakeWindow::is_focused() { return query("is_focused", state.focused); }
Result<bool> FakeWindow::is_minimized() { return query("is_minimized", state.minimized); }
Result<bool> FakeWindow::is_maximized() { return query("is_maximized", state.maximized); }
Result<bool> FakeWindow::is_fullscreen() { return query("is_fullscreen", state.fullscreen); }
Result<std::optional<Monitor>> FakeWindow::current_monitor() { return query("current_monitor", state.monitor); }
Result<double> FakeWindow::scale_factor() { return query("scale_factor", state.scale_factor); }
Result<PhysicalPosition> FakeWindow::outer_position() { return query("outer_position", state.outer_position); }
Result<PhysicalPosition> FakeWindow::inner_position() { return query("inner_position", state.inner_position); }
Result<PhysicalSize> FakeWindow::outer_size() { return query("outer_size", state.outer_size); }
Result<PhysicalSize> FakeWindow::inner_size() { return query("inner_size", state.inner_size); }

Result<void> FakeWindow::flag(std::string_view op, bool FakeWindowState::*field, bool value) {
  if (auto done = step(op); !done) return done;
  state.*field = value;
  return {};
}

Result<void> FakeWindow::show() { return flag("show", &FakeWindowState::visible, true); }
Result<void> FakeWindow::hide() { return flag("hide", &FakeWindowState::visible, false); }
Result<void> FakeWindow::minimize() { return flag("minimize", &FakeWindowState::minimized, true); }
Result<void> FakeWindow::unminimize() { return flag("unminimize", &FakeWindowState::minimized, false); }
Result<void> FakeWindow::maximize() { return flag("maximize", &FakeWindowState::maximized, true); }
Result<void> FakeWindow::unmaximize() { return flag("unmaximize", &FakeWindowState::maximized, false); }
Result<void> FakeWindow::toggle_maximize() {
  return flag("toggle_maximize", &FakeWindowState::maximized, !state.maximized);
}
Result<void> FakeWindow::set_focus() { return flag("set_focus", &FakeWindowState::focused, true); }
Result<void> FakeWindow::show_web_view() { return flag("show_web_view", &FakeWindowState::web_view_visible, true); }
Result<void> FakeWindow::hide_web_view() { return flag("hide_web_view", &FakeWindowState::web_view_visible, false); }

Result<void> FakeWindow::set_always_on_top(bool on_top) {
  if (auto done = step("set_always_on_top", on_top ? "true" : "false"); !done) return done;
  state.always_on_top = on_top;
  return {};
}
void FakeWindow::resize_inner(PhysicalSize inner) {
  // The frame stays what it was: the outer size follows the inner one.
  const auto frame_w = state.outer_size.width - std::min(state.outer_size.width, state.inner_size.width);
  const auto frame_h = state.outer_size.height - std::min(state.outer_size.height, state.inner_size.height);
  state.inner_size = inner;
  state.outer_size = {inner.width + frame_w, inner.height + frame_h};
}

Result<void> FakeWindow::set_size(PhysicalSize inner) {
  if (auto done = step("set_size", size_text(inner)); !done) return done;
  resize_inner(inner);
  return {};
}
Result<void> FakeWindow::set_logical_size(LogicalSize inner) {
  if (auto done = step("set_logical_size", concat(inner.width, "x", inner.height)); !done) return done;
  resize_inner({physical(inner.width, state.scale_factor), physical(inner.height, state.scale_factor)});
  return {};
}
Result<void> FakeWindow::set_position(PhysicalPosition outer) {
  if (auto done = step("set_position", concat(outer.x, ",", outer.y)); !done) return done;
  state.inner_position = {state.inner_position.x + outer.x - state.outer_position.x,
                          state.inner_position.y + outer.y - state.outer_position.y};
  state.outer_position = outer;
  return {};
}
Result<void> FakeWindow::set_min_size(std::optional<LogicalSize> minimum) {
  if (auto done = step("set_min_size", minimum ? concat(minimum->width, "x", minimum->height) : "none"); !done)
    return done;
  state.min_size = minimum;
  return {};
}
Result<void> FakeWindow::set_background(Rgba colour) {
  if (auto done = step("set_background", concat(colour.r, ",", colour.g, ",", colour.b, ",", colour.a)); !done)
    return done;
  state.background = colour;
  return {};
}
Result<void> FakeWindow::start_dragging() {
  if (auto done = step("start_dragging"); !done) return done;
  return {};
}
Result<void> FakeWindow::close() {
  if (auto done = step("close"); !done) return done;
  app_.send_window_event(config_.label, WindowEvent{.kind = WindowEventKind::close_requested});
  return {};
}
Result<void> FakeWindow::destroy() {
  if (auto done = step("destroy"); !done) return done;
  app_.send_window_event(config_.label, WindowEvent{.kind = WindowEventKind::destroyed});
  return {};
}

void FakeWindow::on_event(WindowEventListener listener) {
  app_.record(concat(config_.label, ".on_event"));
  listeners_.push_back(std::move(listener));
}

// --- channels ------------------------------------------------------------------------------------------------

std::expected<void, std::string> FakeChannel::send(const nlohmann::json& message) {
  std::lock_guard lock(mutex_);
  if (failing_) return std::unexpected("the channel's page is gone");
  messages_.push_back(message);
  return {};
}

std::vector<nlohmann::json> FakeChannel::messages() {
  std::lock_guard lock(mutex_);
  return messages_;
}

void FakeChannel::set_failing(bool failing) {
  std::lock_guard lock(mutex_);
  failing_ = failing;
}

bool FakeChannel::has_room() {
  std::lock_guard lock(mutex_);
  return !full_;
}

void FakeChannel::when_room(std::function<void()> ready) {
  {
    std::lock_guard lock(mutex_);
    if (full_) {
      room_waiters_.push_back(std::move(ready));
      return;
    }
  }
  ready();
}

void FakeChannel::set_full(bool full) {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(mutex_);
    full_ = full;
    if (!full) ready.swap(room_waiters_);
  }
  for (auto& waiter : ready) waiter();
}

std::size_t FakeChannel::room_waiters() {
  std::lock_guard lock(mutex_);
  return room_waiters_.size();
}

// --- application ---------------------------------------------------------------------------------------------

FakeApplication::FakeApplication(AppConfig config, AppBuilder builder)
    : config_(std::move(config)), builder_(std::move(builder)) {
  if (!builder_.states) builder_.states = std::make_shared<StateRegistry>();
}

std::shared_ptr<FakeApplication> FakeApplication::create(AppConfig config, AppBuilder builder) {
  return std::make_shared<FakeApplication>(std::move(config), std::move(builder));
}

std::vector<std::string> FakeApplication::log() {
  std::lock_guard lock(mutex_);
  return log_;
}

void FakeApplication::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

void FakeApplication::record(std::string entry) {
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(entry));
}

void FakeApplication::fail(std::string key, std::string text, std::optional<int> times) {
  std::lock_guard lock(mutex_);
  failures_[std::move(key)] = Failure{std::move(text), times};
}

void FakeApplication::clear_failures() {
  std::lock_guard lock(mutex_);
  failures_.clear();
}

std::optional<ShellError> FakeApplication::failure_for(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto found = failures_.find(key);
  if (found == failures_.end()) return std::nullopt;
  ShellError error{found->second.text};
  if (found->second.remaining && --*found->second.remaining <= 0) failures_.erase(found);
  return error;
}

void FakeApplication::set_monitors(std::vector<Monitor> monitors, std::size_t primary) {
  monitors_ = std::move(monitors);
  primary_ = primary;
}

std::shared_ptr<FakeWindow> FakeApplication::fake_window(std::string_view label) {
  auto found = std::ranges::find(windows_, label, [](const auto& w) -> const std::string& { return w->label(); });
  return found == windows_.end() ? nullptr : *found;
}

std::shared_ptr<Window> FakeApplication::window(std::string_view label) { return fake_window(label); }

std::vector<std::string> FakeApplication::window_labels() {
  std::vector<std::string> labels;
  for (const auto& w : windows_) labels.push_back(w->label());
  return labels;
}

Result<std::shared_ptr<Window>> FakeApplication::build_window(const WindowConfig& config) {
  record(concat("build_window ", config.label));
  if (auto failure = failure_for("build_window")) return std::unexpected(*failure);
  if (fake_window(config.label))
    return std::unexpected(ShellError{concat("a window labelled \"", config.label, "\" already exists")});
  auto window = std::make_shared<FakeWindow>(*this, config);
  if (!monitors_.empty()) {
    window->state.monitor = monitors_[primary_];
    window->state.scale_factor = monitors_[primary_].scale_factor;
  }
  windows_.push_back(window);
  return window;
}

void FakeApplication::remove_window(std::string_view label) {
  std::erase_if(windows_, [&](const auto& w) { return w->label() == label; });
  channels_.erase(std::string(label));
}

WindowEvent FakeApplication::send_window_event(std::string_view label, WindowEvent event) {
  auto window = fake_window(label);
  if (!window) return event;
  if (event.kind == WindowEventKind::focused) window->state.focused = event.focused;
  if (builder_.window_event_handler) builder_.window_event_handler(*window, event);
  auto listeners = window->listeners_;
  for (const auto& listener : listeners) listener(event);
  if (event.kind == WindowEventKind::close_requested && !event.close_prevented) {
    send_window_event(label, WindowEvent{.kind = WindowEventKind::destroyed});
  } else if (event.kind == WindowEventKind::destroyed) {
    window->destroyed_ = true;
    remove_window(label);
  }
  return event;
}

std::shared_ptr<FakeAnswers> FakeApplication::send_page_message(std::string_view label, std::string text) {
  auto message = take_page_message(text);
  auto* invoke = message ? std::get_if<PageInvoke>(&*message) : nullptr;
  if (invoke == nullptr) {
    auto answers = std::make_shared<FakeAnswers>();
    std::string refusal = message ? std::string("the fake shell takes invocations only") : message.error();
    answers->outcomes.emplace_back(std::in_place_type<Rejected>, Rejected{std::move(refusal)});
    return answers;
  }
  return route(label, std::move(invoke->command), std::move(invoke->body), std::move(invoke->repeated));
}

std::shared_ptr<FakeAnswers> FakeApplication::invoke(std::string_view label, std::string command, InvokeBody body) {
  return route(label, std::move(command), std::move(body), {});
}

std::shared_ptr<FakeAnswers> FakeApplication::route(std::string_view label, std::string command, InvokeBody body,
                                                    std::vector<ortavo::json::Duplicate> repeated) {
  auto answers = std::make_shared<FakeAnswers>();
  Responder responder([answers](Outcome outcome) {
    std::lock_guard lock(answers->mutex);
    answers->outcomes.push_back(std::move(outcome));
  });
  std::string owner(label);
  ChannelResolver channels = [this, owner](std::uint64_t id) -> std::shared_ptr<Channel> {
    auto found = channels_.find(owner);
    if (found == channels_.end()) return nullptr;
    for (const auto& channel : found->second)
      if (channel->id() == id) return channel;
    return nullptr;
  };
  auto invocation = std::make_shared<Invocation>(shared_from_this(), owner, std::move(command), std::move(body),
                                                 std::move(responder), std::move(channels), std::move(repeated));
  page_gate_.pass([this, invocation] { route_invocation(std::move(*invocation), builder_.command_handler); });
  return answers;
}

std::shared_ptr<FakeChannel> FakeApplication::make_channel(std::string_view label) {
  auto channel = std::make_shared<FakeChannel>(next_channel_++);
  channels_[std::string(label)].push_back(channel);
  return channel;
}

Result<std::optional<Monitor>> FakeApplication::primary_monitor() {
  record("primary_monitor");
  if (auto failure = failure_for("primary_monitor")) return std::unexpected(*failure);
  if (monitors_.empty()) return std::optional<Monitor>{};
  return std::optional<Monitor>(monitors_[primary_]);
}

Result<std::optional<Monitor>> FakeApplication::monitor_from_point(double x, double y) {
  record(concat("monitor_from_point ", x, ",", y));
  if (auto failure = failure_for("monitor_from_point")) return std::unexpected(*failure);
  for (const auto& monitor : monitors_) {
    const auto& a = monitor.area;
    if (x >= a.x && y >= a.y && x < double(a.x) + a.width && y < double(a.y) + a.height)
      return std::optional<Monitor>(monitor);
  }
  return std::optional<Monitor>{};
}

Result<std::vector<Monitor>> FakeApplication::available_monitors() {
  record("available_monitors");
  if (auto failure = failure_for("available_monitors")) return std::unexpected(*failure);
  return monitors_;
}

Result<void> FakeApplication::emit(std::string_view event, const nlohmann::json& payload) {
  record(concat("emit ", event, " ", payload.dump()));
  if (auto failure = failure_for("emit")) return std::unexpected(*failure);
  notify_listeners(event, payload);
  return {};
}

Result<void> FakeApplication::emit_json_text(std::string_view event, std::string payload_json) {
  record(concat("emit ", event, " ", payload_json));
  if (auto failure = failure_for("emit")) return std::unexpected(*failure);
  auto parsed = ortavo::json::parse(payload_json);
  if (!parsed) return std::unexpected(ShellError{parsed.error().message});
  notify_listeners(event, parsed->value);
  return {};
}

void FakeApplication::notify_listeners(std::string_view event, const nlohmann::json& payload) {
  std::vector<EventListener> matching;
  for (const auto& [id, entry] : listeners_)
    if (entry.first == event) matching.push_back(entry.second);
  for (const auto& listener : matching) listener(payload);
}

Result<void> FakeApplication::emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) {
  record(concat("emit_to ", label, " ", event, " ", payload.dump()));
  if (auto failure = failure_for("emit_to")) return std::unexpected(*failure);
  return {};
}

EventListenerId FakeApplication::listen(std::string_view event, EventListener listener) {
  record(concat("listen ", event));
  const auto id = next_listener_++;
  listeners_[id] = {std::string(event), std::move(listener)};
  return id;
}

void FakeApplication::unlisten(EventListenerId id) {
  record(concat("unlisten ", id));
  listeners_.erase(id);
}

void FakeApplication::dispatch_run_event(const RunEvent& event) {
  if (on_run_event_) on_run_event_(*this, event);
}

Result<void> FakeApplication::exit(int code) {
  record(concat("exit ", code));
  if (auto failure = failure_for("exit")) return std::unexpected(*failure);
  if (exit_code_) return std::unexpected(ShellError{std::string(loop_unavailable_text)});
  ExitRequest request{code};
  dispatch_run_event(RunEvent{.kind = RunEventKind::exit_requested, .exit_request = &request});
  exit_code_ = code;
  dispatch_run_event(RunEvent{.kind = RunEventKind::exit, .exit_code = code});
  return {};
}

Result<void> FakeApplication::request_exit() {
  record("request_exit");
  if (auto failure = failure_for("request_exit")) return std::unexpected(*failure);
  if (exit_code_) return std::unexpected(ShellError{std::string(loop_unavailable_text)});
  ExitRequest request{};
  dispatch_run_event(RunEvent{.kind = RunEventKind::exit_requested, .exit_request = &request});
  if (request.prevented) return {};
  exit_code_ = 0;
  dispatch_run_event(RunEvent{.kind = RunEventKind::exit, .exit_code = 0});
  return {};
}

void FakeApplication::stop_signal() {
  record("stop_signal");
  if (exit_code_) return;
  dispatch_run_event(RunEvent{.kind = RunEventKind::stop_signal});
  (void)exit(0);
}

bool FakeApplication::on_main_thread() const {
  std::lock_guard lock(main_mutex_);
  return !main_thread_ || *main_thread_ == std::this_thread::get_id();
}

void FakeApplication::hold_main_work() {
  std::lock_guard lock(main_mutex_);
  main_thread_ = std::this_thread::get_id();
}

std::size_t FakeApplication::drain_main() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(main_mutex_);
      if (main_queue_.empty()) return ran;
      work = std::move(main_queue_.front());
      main_queue_.pop_front();
    }
    work();
    ++ran;
  }
}

Result<void> FakeApplication::run_on_main(std::function<void()> work) {
  if (auto failure = failure_for("run_on_main")) return std::unexpected(*failure);
  if (on_main_thread()) {
    work();
    return {};
  }
  std::lock_guard lock(main_mutex_);
  main_queue_.push_back(std::move(work));
  return {};
}

Result<void> FakeApplication::run_on_main_wait(std::function<void()> work) {
  if (auto failure = failure_for("run_on_main_wait")) return std::unexpected(*failure);
  if (on_main_thread()) {
    work();
    return {};
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  {
    std::lock_guard lock(main_mutex_);
    main_queue_.push_back([&work, done] {
      work();
      std::lock_guard guard(done->mutex);
      done->done = true;
      done->signal.notify_all();
    });
  }
  std::unique_lock lock(done->mutex);
  done->signal.wait(lock, [&] { return done->done; });
  return {};
}

int FakeApplication::run(RunEventHandler on_run_event) {
  on_run_event_ = std::move(on_run_event);
  for (const auto& service : builder_.services) (void)service->start(*this);
  for (const auto& config : config_.windows) (void)build_window(config);
  if (builder_.setup) {
    page_gate_.close();
    builder_.setup(*this);
    page_gate_.open();
  }
  dispatch_run_event(RunEvent{.kind = RunEventKind::ready});
  return exit_code_.value_or(0);
}

}  // namespace ortavo::shell
