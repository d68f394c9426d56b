// One interface process per user: the first holds a lock in the user's runtime folder and listens on a local
// socket beside it; a later one sends it its command line and working folder and then ends with exit code 0, or
// with 1 when the first does not take it (it never goes on as a second interface). The first serves each such
// peer with a deadline of its own and hands each launch to a callback on the main thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/shell.hpp"

namespace ortavo::shell {

struct SecondLaunch {
  std::vector<std::string> args;  // the second process's whole command line, program path first
  std::string cwd;                // its working folder
  bool operator==(const SecondLaunch&) const = default;
};
using SecondInstanceHandler = std::function<void(const SecondLaunch&)>;

struct SingleInstanceOptions {
  std::string name;                   // the lock and socket names: "<name>.lock", "<name>.sock"
  std::filesystem::path runtime_dir;  // empty: $XDG_RUNTIME_DIR when ours alone, else a private folder in /tmp
  std::vector<std::string> args;      // this process's command line, sent when another instance runs
  // How long a later process keeps trying to reach the first (which may be starting or ending meanwhile).
  std::chrono::milliseconds connect_wait{3000};
  std::chrono::milliseconds retry_interval{25};
  std::function<void(int)> exit;  // ends a forwarded process; std::exit when not set
};

// Where the lock and socket live when no folder is given: $XDG_RUNTIME_DIR when it is a folder of this user that
// no one else may write to, else the /tmp fallback, created private and refused when another user owns it or
// others may enter it.
Result<std::filesystem::path> default_runtime_dir();

class SingleInstance : public Service {
 public:
  enum class Role { primary, forwarded };

  SingleInstance(SingleInstanceOptions options, SecondInstanceHandler on_second_instance);
  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  std::string_view name() const override { return "single-instance"; }
  // Runs before any window exists: as the first process it listens, posting launches with run_on_main; as a
  // later one it forwards its command line and ends the process with exit code 0, or 1 when that fails.
  Result<void> start(Application& app) override;
  void stop() override;

  // The same without a shell: `post` carries each launch's handler call to where it should run.
  Result<Role> acquire(std::function<void(std::function<void()>)> post);

 private:
  Result<Role> try_primary();
  // True once the first has taken the command line; false to try again; an error when it must not be tried.
  Result<bool> forward(const std::filesystem::path& socket_path);
  void listen_loop();
  bool serve(int connection, std::string& bytes);

  SingleInstanceOptions options_;
  SecondInstanceHandler on_second_instance_;
  std::function<void(std::function<void()>)> post_;
  std::filesystem::path dir_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::thread listener_;
  std::mutex stop_mutex_;
  bool handing_over_ = false;  // another process holds the lock
};

// Records its start and lets a test deliver second launches.
class FakeSingleInstance : public Service {
 public:
  explicit FakeSingleInstance(SecondInstanceHandler on_second_instance)
      : on_second_instance_(std::move(on_second_instance)) {}
  std::string_view name() const override { return "single-instance"; }
  Result<void> start(Application& app) override;
  void fail_start(std::string text = "the single-instance lock is unavailable");
  bool started() const;
  void deliver(const SecondLaunch& launch);

 private:
  mutable std::mutex mutex_;
  SecondInstanceHandler on_second_instance_;
  std::optional<std::string> start_failure_;
  bool started_ = false;
};

}  // namespace ortavo::shell
