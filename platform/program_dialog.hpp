// The Open dialog for choosing a program file: the filter "Programs" (files
// ending in ".exe", in any letter case) selected, then "All files". Modal to
// its owner; blocks the calling (GTK) thread until it closes.
#pragma once

#include <filesystem>
#include <optional>

namespace ortavo::platform::program_dialog {

// `owner` is the native GtkWindow, or null for a dialog without an owner. The
// chosen file's path; nothing when the user cancelled or the dialog failed.
// Defined in ortavo_platform_gui.
std::optional<std::filesystem::path> pick_program_file(void* owner);

}  // namespace ortavo::platform::program_dialog
