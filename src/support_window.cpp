#include "support_window.hpp"

#include <memory>

#include "common/json.hpp"
#include "common/uuid.hpp"
#include "context.hpp"
#include "window.hpp"

namespace ortavo_app::support_window {

namespace shell = ortavo::shell;

namespace {

constexpr double min_width = 380, min_height = 420;

}  // namespace

shell::WindowConfig support_window_config(std::string_view thread_id) {
  shell::WindowConfig config;
  config.label = std::string(label_prefix) + std::string(thread_id);
  config.url = "index.html";
  config.title = "Ortavo";
  config.width = 520;
  config.height = 720;
  config.min_width = min_width;
  config.min_height = min_height;
  config.visible = false;  // the fit shows it
  config.decorations = false;
  config.resizable = true;
  config.shadow = true;
  config.background = context::main_background;
  return config;
}

void support_window_closed_handler(shell::Application& app, const std::string& thread_id,
                                   const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEventKind::destroyed) return;
  if (!app.window(window::main_label)) return;
  (void)app.emit(closed_event, nlohmann::json{{"threadId", thread_id}});
}

std::expected<void, std::string> support_window_open(shell::Application& app, std::string_view thread_id) {
  if (!ortavo::uuid::is_canonical(thread_id)) return std::unexpected(std::string(invalid_thread_text));
  const std::string label = std::string(label_prefix) + std::string(thread_id);
  if (auto existing = app.window(label)) {
    window::fit_window_to_monitor(app, *existing, min_width, min_height);
    (void)existing->set_focus();
    return {};
  }
  auto built = app.build_window(support_window_config(thread_id));
  if (!built) return std::unexpected(built.error().text);
  shell::Window& created = **built;
  window::fit_window_to_monitor(app, created, min_width, min_height);
  (void)created.set_focus();
  if (created.is_visible().value_or(false)) {
    // The listener holds the application weakly: a window outliving it has nobody to tell.
    std::weak_ptr<shell::Application> weak = app.shared_from_this();
    created.on_event([weak, id = std::string(thread_id)](const shell::WindowEvent& event) {
      if (auto held = weak.lock()) support_window_closed_handler(*held, id, event);
    });
    return {};
  }
  std::string labels = "[";
  for (const auto& open : app.window_labels()) {
    if (labels.size() > 1) labels += ", ";
    labels += ortavo::json::quote(open);
  }
  labels += "]";
  (void)created.close();
  return std::unexpected(std::string(invisible_text) + labels);
}

asio::awaitable<void> support_window_open_command(shell::Invocation invocation) {
  auto thread_id = invocation.arg<std::string>("threadId");
  if (!thread_id) {
    invocation.reject(std::move(thread_id.error()));
    co_return;
  }
  auto opened = support_window_open(invocation.app(), *thread_id);
  if (!opened) {
    invocation.reject(std::move(opened.error()));
    co_return;
  }
  invocation.resolve(nullptr);
}

void support_window_pin(shell::Invocation& invocation) {
  auto window = invocation.window();
  if (!window) return (void)invocation.reject(std::move(window.error()));
  auto pinned = invocation.arg<bool>("pinned");
  if (!pinned) return (void)invocation.reject(std::move(pinned.error()));
  if (auto set = (*window)->set_always_on_top(*pinned); !set) return (void)invocation.reject(set.error().text);
  invocation.resolve(nullptr);
}

void support_window_close(shell::Invocation& invocation) {
  auto window = invocation.window();
  if (!window) return (void)invocation.reject(std::move(window.error()));
  (void)(*window)->close();
  invocation.resolve(nullptr);
}

}  // namespace ortavo_app::support_window
