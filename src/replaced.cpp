#include "replaced.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>
#include <utility>

#include "journal.hpp"
#include "platform/process.hpp"
#include "window_quit.hpp"

namespace ortavo_app::replaced {

namespace shell = ortavo::shell;
namespace spawn = ortavo::platform::spawn;

namespace {

bool main_window_visible(shell::Application& app) {
  auto main = app.window(window::main_label);
  if (!main) return false;
  auto visible = main->is_visible();
  return visible && *visible;
}

}  // namespace

bool executable_settled(const FileInfo& baseline, std::optional<FileInfo>& pending,
                        const ortavo::platform::files::Result<FileInfo>& current) {
  // While an update is replacing the file it may be missing for a moment: that is no new content yet.
  if (!current || *current == baseline) {
    pending.reset();
    return false;
  }
  if (pending == *current) return true;
  pending = *current;
  return false;
}

std::vector<std::string> relaunch_arguments(std::uint32_t process_id, bool main_visible) {
  std::vector<std::string> args{"--after-replace", std::to_string(process_id)};
  if (!main_visible) args.emplace_back(window::minimized_switch);
  return args;
}

void replaced_watch_loop(std::shared_ptr<shell::Application> app, WatcherOptions options) {
  std::optional<FileInfo> pending;
  for (;;) {
    std::this_thread::sleep_for(options.interval);
    if (!executable_settled(options.baseline, pending, options.metadata(options.executable))) continue;

    // Only these arguments: a deep link or switch of this process would be handled twice.
    const spawn::SpawnRequest request{
        options.executable, relaunch_arguments(options.process_id, main_window_visible(*app)), spawn::Stdio::inherit};
    if (!options.spawner->spawn(request)) {
      journal::record(journal::JournalKind::error,
                      {{"source", "Replaced.Relaunch"}, {"code", "none"}, {"message", "update.relaunchFailed"}});
      continue;
    }
    window::exit_application(*app, options.end);
    return;
  }
}

void start_replacement_watcher(std::shared_ptr<shell::Application> app, std::chrono::milliseconds interval) {
  namespace process = ortavo::platform::process;
  auto executable = process::executable_path();
  if (!executable) return;
  auto baseline = ortavo::platform::files::file_info(*executable);
  if (!baseline) return;
  WatcherOptions options;
  options.executable = std::move(*executable);
  options.baseline = *baseline;
  options.interval = interval;
  options.process_id = process::current_id();
  try {
    std::thread([app = std::move(app), options = std::move(options)]() mutable {
      pthread_setname_np(pthread_self(), thread_name);
      replaced_watch_loop(std::move(app), std::move(options));
    }).detach();
  } catch (const std::system_error&) {
    // No thread, no watcher: the process simply is not relaunched after an update.
  }
}

}  // namespace ortavo_app::replaced
