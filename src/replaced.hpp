#pragma once
// Relaunch after replacement: the "exe-replaced" watcher notices that an
// update has replaced this executable, waits until the new file has stopped
// changing, starts it with "--after-replace <pid>" and ends this process the
// orderly way. The settling rule is shared with the notice agent, which
// restarts itself the same way.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/spawn.hpp"
#include "shell/shell.hpp"
#include "window.hpp"
#include "window_quit.hpp"

namespace ortavo_app::replaced {

using ortavo::platform::files::FileInfo;
using MetadataReader = std::function<ortavo::platform::files::Result<FileInfo>(const std::filesystem::path&)>;

inline constexpr std::chrono::milliseconds check_interval{15000};
inline constexpr const char* thread_name = "exe-replaced";

// One check of the executable against its baseline. Unreadable metadata or
// the baseline's own values forget the pending observation; new values become
// it. True when the same changed values are seen on two checks in a row (the
// pending observation is kept then, so a failed restart tries again).
bool executable_settled(const FileInfo& baseline, std::optional<FileInfo>& pending,
                        const ortavo::platform::files::Result<FileInfo>& current);

// "--after-replace <pid>", and "--minimized" unless the main window is visible.
std::vector<std::string> relaunch_arguments(std::uint32_t process_id, bool main_visible);

struct WatcherOptions {
  std::filesystem::path executable;
  FileInfo baseline;
  std::chrono::milliseconds interval = check_interval;
  MetadataReader metadata = ortavo::platform::files::file_info;
  ortavo::platform::spawn::Spawner* spawner = &ortavo::platform::spawn::system_spawner();
  std::uint32_t process_id = 0;
  window::ProcessEnd end = window::end_process_now;
};

// Returns only after the new executable has started and the exit was asked for.
void replaced_watch_loop(std::shared_ptr<ortavo::shell::Application> app, WatcherOptions options);

// Reads the executable's path and baseline and starts the watcher on its own
// detached thread; without either, or without the thread, there is no watcher.
void start_replacement_watcher(std::shared_ptr<ortavo::shell::Application> app,
                               std::chrono::milliseconds interval = check_interval);

}  // namespace ortavo_app::replaced
