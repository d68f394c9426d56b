#include "platform/process.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "common/text.hpp"
#include "platform/files.hpp"

namespace ortavo::platform::process {
namespace {

bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Kernels without pidfd_open (before 5.3, or filtered by a sandbox): look
// every few milliseconds instead.
WaitOutcome poll_for_exit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (!process_exists(pid)) return WaitOutcome::ended;
    if (std::chrono::steady_clock::now() >= deadline) return WaitOutcome::timed_out;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::vector<std::string> arguments_from(int argc, const char* const* argv) {
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.push_back(text::to_valid_utf8(argv[i] ? argv[i] : ""));
  return out;
}

std::vector<std::string> arguments() {
  std::vector<std::string> out;
  auto raw = files::read_file("/proc/self/cmdline");
  if (!raw) return out;
  std::string_view rest = *raw;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    out.push_back(text::to_valid_utf8(rest.substr(0, end)));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

std::expected<std::filesystem::path, io::IoError> executable_path_of(std::uint32_t id) {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/" + std::to_string(id) + "/exe", ec);
  if (ec) return std::unexpected(io::from_errno(ec.value()));
  constexpr std::string_view deleted = " (deleted)";
  const std::string& text = path.native();
  if (text.ends_with(deleted) && !std::filesystem::exists(path, ec)) {
    return std::filesystem::path(text.substr(0, text.size() - deleted.size()));
  }
  return path;
}

std::expected<std::filesystem::path, io::IoError> executable_path() { return executable_path_of(current_id()); }

std::uint32_t current_id() { return static_cast<std::uint32_t>(::getpid()); }

WaitOutcome wait_for_exit(std::uint32_t id, std::chrono::milliseconds timeout) {
  if (id == 0 || id > static_cast<std::uint32_t>(INT32_MAX)) return WaitOutcome::failed;
  const auto pid = static_cast<pid_t>(id);
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) {
    if (errno == ESRCH) return WaitOutcome::ended;
    if (errno == ENOSYS || errno == EPERM) return poll_for_exit(pid, timeout);
    return WaitOutcome::failed;
  }
  // The pidfd becomes readable when the process ends (a zombie has ended).
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  WaitOutcome outcome = WaitOutcome::timed_out;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT32_MAX)));
    if (ready > 0) {
      outcome = WaitOutcome::ended;
      break;
    }
    if (ready == 0) break;
    if (errno != EINTR) {
      outcome = WaitOutcome::failed;
      break;
    }
  }
  ::close(fd);
  return outcome;
}

Environment system_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv reads the live environment; nothing in the host changes it after start-up.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

Environment fixed_environment(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    auto it = variables.find(std::string(name));
    if (it == variables.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace ortavo::platform::process
