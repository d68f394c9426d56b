#pragma once
// Detached support-chat windows: one per conversation, labelled "support-"
// and the thread's identifier, telling every page when one has gone.

#include <expected>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "shell/shell.hpp"

namespace ortavo_app::support_window {

inline constexpr std::string_view label_prefix = "support-";
inline constexpr std::string_view closed_event = "support-window-closed";
inline constexpr std::string_view invalid_thread_text = "thread id is not a canonical uuid";
inline constexpr std::string_view invisible_text = "detached window stayed invisible; windows now: ";

ortavo::shell::WindowConfig support_window_config(std::string_view thread_id);
// Opens the thread's window or brings it forward; the failure is the command's text.
std::expected<void, std::string> support_window_open(ortavo::shell::Application& app, std::string_view thread_id);
// Registered on each new window: its destroyed event tells every page, by way of "main".
void support_window_closed_handler(ortavo::shell::Application& app, const std::string& thread_id,
                                   const ortavo::shell::WindowEvent& event);

// Commands.
asio::awaitable<void> support_window_open_command(ortavo::shell::Invocation invocation);
void support_window_pin(ortavo::shell::Invocation& invocation);
void support_window_close(ortavo::shell::Invocation& invocation);

}  // namespace ortavo_app::support_window
