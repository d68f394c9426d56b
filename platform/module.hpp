// Loading a shared module of our own for the rest of the process's life, and finding its entry point.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace ortavo::platform::module {

// A C entry point taking the process's arguments and giving its exit code.
using EntryPoint = int (*)(int argc, char** argv);

// Loads `module` (resolving every symbol at once, keeping its symbols to itself) and finds `symbol` in it;
// the error is the loader's own text. The module is never unloaded.
std::expected<EntryPoint, std::string> load_entry_point(const std::filesystem::path& module, const char* symbol);

}  // namespace ortavo::platform::module
