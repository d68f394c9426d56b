#pragma once
// The shell's run-event, window-event and second-instance handlers.

#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace ortavo_app::window {

// Refuses exit requests without a code; restores the system proxy on exit.
void on_run_event(ortavo::shell::Application& app, const ortavo::shell::RunEvent& event);
void on_window_event(ortavo::shell::Application& app, ortavo::shell::Window& window,
                     const ortavo::shell::WindowEvent& event);
// `args` holds the second launch's program path first; its working folder is
// not used.
void on_second_instance(ortavo::shell::Application& app, const std::vector<std::string>& args, std::string_view cwd);

}  // namespace ortavo_app::window
