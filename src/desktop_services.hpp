#pragma once
// The desktop services that commands reach beyond the shell: power, the
// clipboard, the file dialogs, the elevation, and the pool for blocking work.
// One managed state; tests fill it with fakes.

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app_data.hpp"
#include "platform/clipboard.hpp"
#include "platform/elevation.hpp"
#include "platform/file_dialog.hpp"
#include "platform/files.hpp"
#include "platform/power.hpp"

namespace ortavo_app::desktop_services {

struct DesktopServices {
  std::shared_ptr<ortavo::platform::power::PowerSource> power;
  std::shared_ptr<ortavo::platform::clipboard::Clipboard> clipboard;
  std::shared_ptr<ortavo::platform::file_dialog::FileDialogs> dialogs;
  std::shared_ptr<ortavo::platform::elevation::Elevation> elevation;
  ortavo::platform::files::Files* files = nullptr;  // none: the machine's
  std::optional<std::filesystem::path> executable;
  app_data::Environment environment;
  // Runs work on the pool for blocking work, never on the main thread.
  std::function<void(std::function<void()>)> run_blocking;
  // The renderer name of the machine's GL, asked once at start: the web view hides it from the page, which needs
  // it to choose how richly the globe draws. Not valid, or none: unknown.
  std::shared_future<std::optional<std::string>> graphics_renderer;
  std::chrono::milliseconds clipboard_clear_after{600000};
  std::chrono::milliseconds helper_limit{30000};
};

}  // namespace ortavo_app::desktop_services
