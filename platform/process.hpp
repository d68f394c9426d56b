// The running process: its arguments, its executable, its id, the wait for a
// predecessor, and the environment.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/io_error.hpp"

namespace ortavo::platform::process {

// The arguments, the program path first, as UTF-8: an ill-formed byte becomes
// U+FFFD, so a stray argument is compared lossily instead of stopping anything.
std::vector<std::string> arguments_from(int argc, const char* const* argv);
// The same, read from the kernel's copy of the command line.
std::vector<std::string> arguments();

// The path the executable was started from. When an update has renamed a new
// file over it, the kernel marks the old one " (deleted)"; the path given is
// still the one the executable lives at, which the relaunch wants.
std::expected<std::filesystem::path, io::IoError> executable_path();
std::expected<std::filesystem::path, io::IoError> executable_path_of(std::uint32_t id);

std::uint32_t current_id();

enum class WaitOutcome {
  ended,      // the process ended, or there was none with that id
  timed_out,  // still running when the time was up
  failed,     // the process could not be watched
};

// Waits at most `timeout` for the process `id` to end, without sending it
// anything. Ids that name no process count as ended; 0 and ids beyond the
// kernel's range cannot be watched.
WaitOutcome wait_for_exit(std::uint32_t id, std::chrono::milliseconds timeout);

// Reads one environment variable; nothing when it is unset (an empty value is
// a value).
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

Environment system_environment();
// A fixed environment for tests: exactly these variables are set.
Environment fixed_environment(std::map<std::string, std::string> variables);

}  // namespace ortavo::platform::process
