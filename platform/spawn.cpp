#include "platform/spawn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

extern char** environ;

namespace ortavo::platform::spawn {
namespace {

class SpawnSettings {
 public:
  SpawnSettings() {
    ready_ = posix_spawn_file_actions_init(&actions_) == 0;
    attributes_ready_ = posix_spawnattr_init(&attributes_) == 0;
    ready_ = ready_ && attributes_ready_;
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    if (attributes_ready_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // `output`, when given, becomes the child's standard output, with the other two on the null device.
  int prepare(Stdio stdio, int output = -1) {
    if (!ready_) return ENOMEM;
    if (output >= 0) {
      if (int error = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0)) return error;
      if (int error = posix_spawn_file_actions_adddup2(&actions_, output, 1)) return error;
      if (int error = posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0)) return error;
    } else if (stdio == Stdio::null_device) {
      if (int error = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0)) return error;
      if (int error = posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0)) return error;
      if (int error = posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0)) return error;
    }
    // A descriptor without close-on-exec (a library's, a lock file's) would keep its lock or its peer
    // alive in the child for the child's whole life.
    if (int error = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) return error;
    // The child starts with no signal blocked, and with the signals this process ignores back at
    // their defaults.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    if (int error = posix_spawnattr_setsigmask(&attributes_, &none)) return error;
    if (int error = posix_spawnattr_setsigdefault(&attributes_, &defaults)) return error;
    return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool ready_ = false;
  bool attributes_ready_ = false;
};

std::expected<pid_t, io::IoError> start(const SpawnRequest& request, int output = -1) {
  std::vector<std::string> args;
  args.reserve(request.args.size() + 1);
  args.push_back(request.program.native());
  args.insert(args.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (auto& argument : args) argv.push_back(argument.data());
  argv.push_back(nullptr);

  SpawnSettings settings;
  if (int error = settings.prepare(request.stdio, output)) return std::unexpected(io::from_errno(error));
  pid_t pid = 0;
  if (int error = ::posix_spawn(&pid, request.program.c_str(), settings.actions(), settings.attributes(), argv.data(),
                                environ)) {
    return std::unexpected(io::from_errno(error));
  }
  return pid;
}

void collect_in_background(pid_t pid) {
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

class SystemSpawner final : public Spawner {
 public:
  std::expected<std::uint32_t, io::IoError> spawn(const SpawnRequest& request) override {
    auto pid = start(request);
    if (!pid) return std::unexpected(pid.error());
    collect_in_background(*pid);
    return static_cast<std::uint32_t>(*pid);
  }
};

// Whether the child ended within the limit; it is not collected here.
bool ended_within(pid_t pid, std::chrono::milliseconds limit) {
  const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (descriptor >= 0) {
    pollfd watched{descriptor, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int ready = 0;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      ready = ::poll(&watched, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
      if (ready >= 0 || errno != EINTR) break;
    }
    ::close(descriptor);
    return ready > 0;
  }
  // Kernels without process descriptors: look every few milliseconds.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

std::expected<std::optional<int>, io::IoError> run_and_wait(const SpawnRequest& request,
                                                            std::chrono::milliseconds limit) {
  auto pid = start(request);
  if (!pid) return std::unexpected(pid.error());
  if (!ended_within(*pid, limit)) {
    collect_in_background(*pid);
    return std::optional<int>{};
  }
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(io::from_errno(errno));
  }
  if (WIFEXITED(status)) return std::optional<int>(WEXITSTATUS(status));
  return std::optional<int>(128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
}

std::expected<std::optional<std::string>, io::IoError> read_output(const SpawnRequest& request, std::size_t max_bytes,
                                                                   std::chrono::milliseconds limit) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(io::from_errno(errno));
  auto pid = start(request, ends[1]);
  ::close(ends[1]);
  if (!pid) {
    ::close(ends[0]);
    return std::unexpected(pid.error());
  }
  std::string output;
  bool complete = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd watched{ends[0], POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[512];
    const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      complete = got == 0;
      break;
    }
    output.append(buffer, std::min(static_cast<std::size_t>(got), max_bytes - std::min(max_bytes, output.size())));
  }
  ::close(ends[0]);
  // A child that has not closed its output by the limit is ended; either way it is collected.
  if (!complete) ::kill(*pid, SIGKILL);
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(output));
}

Spawner& system_spawner() {
  static SystemSpawner spawner;
  return spawner;
}

std::expected<std::uint32_t, io::IoError> RecordingSpawner::spawn(const SpawnRequest& request) {
  std::lock_guard guard(mutex_);
  requests_.push_back(request);
  if (failures_ > 0) {
    --failures_;
    return std::unexpected(error_.value_or(io::from_errno(ENOENT)));
  }
  return next_id_++;
}

void RecordingSpawner::fail_next(int times, io::IoError error) {
  std::lock_guard guard(mutex_);
  failures_ = times;
  error_ = std::move(error);
}

std::vector<SpawnRequest> RecordingSpawner::requests() const {
  std::lock_guard guard(mutex_);
  return requests_;
}

}  // namespace ortavo::platform::spawn
