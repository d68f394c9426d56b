// Single-instance forwarding between two instances of one test process, on a private runtime folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "shell/fake_shell.hpp"
#include "shell/single_instance.hpp"
#include "tests/support/scratch.hpp"

namespace {

using namespace std::chrono_literals;
using ortavo::shell::SecondLaunch;
using ortavo::shell::SingleInstance;
using ortavo::shell::SingleInstanceOptions;

int connect_to(const std::filesystem::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The launches the first instance heard of, from its listener thread.
class Launches {
 public:
  void add(const SecondLaunch& launch) {
    std::lock_guard lock(mutex_);
    launches_.push_back(launch);
    changed_.notify_all();
  }
  std::vector<SecondLaunch> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return launches_.size() >= count; });
    return launches_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SecondLaunch> launches_;
};

class SingleInstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("ortavo-single");
    dir_ = scratch_->path();
    ASSERT_FALSE(dir_.empty());
  }

  SingleInstanceOptions options(std::vector<std::string> args, std::chrono::milliseconds wait = 3s) {
    SingleInstanceOptions options;
    options.name = "com.ortavo.desktop";
    options.runtime_dir = dir_;
    options.args = std::move(args);
    options.connect_wait = wait;
    options.retry_interval = 5ms;
    return options;
  }
  std::unique_ptr<SingleInstance> instance(std::vector<std::string> args, Launches* heard = nullptr,
                                           std::chrono::milliseconds wait = 3s) {
    return std::make_unique<SingleInstance>(options(std::move(args), wait), [heard](const SecondLaunch& launch) {
      if (heard) heard->add(launch);
    });
  }
  static auto inline_post() {
    return [](std::function<void()> work) { work(); };
  }

  std::optional<test_support::ScratchFolder> scratch_;
  std::filesystem::path dir_;
};

TEST_F(SingleInstanceTest, LaterLaunchesReachTheFirstWithTheirCommandLineAndFolder) {
  Launches heard;
  auto first = instance({"/opt/ortavo/ortavo"}, &heard);
  ASSERT_EQ(first->acquire(inline_post()), SingleInstance::Role::primary);

  const std::vector<std::vector<std::string>> command_lines{
      {"/opt/ortavo/ortavo", "--minimized", "ortavo://split-set/12/tok?en"},
      {"/opt/ortavo/ortavo", "", "line\nbreak", "caf\xc3\xa9", std::string("nul\0inside", 10)},
      {},
  };
  for (const auto& args : command_lines) {
    auto later = instance(args);
    EXPECT_EQ(later->acquire(inline_post()), SingleInstance::Role::forwarded);
  }
  const auto launches = heard.wait_for(command_lines.size());
  ASSERT_EQ(launches.size(), command_lines.size());
  for (std::size_t i = 0; i < launches.size(); ++i) {
    EXPECT_EQ(launches[i].args, command_lines[i]);
    EXPECT_EQ(launches[i].cwd, std::filesystem::current_path().string());
  }
}

TEST_F(SingleInstanceTest, TheNextProcessIsFirstOnceTheFirstHasEnded) {
  Launches heard;
  auto first = instance({"a"});
  ASSERT_EQ(first->acquire(inline_post()), SingleInstance::Role::primary);
  first->stop();
  first.reset();
  // A socket file left behind by a process that died is no obstacle either.
  std::ofstream(dir_ / "com.ortavo.desktop.sock") << "stale";

  auto next = instance({"b"}, &heard);
  ASSERT_EQ(next->acquire(inline_post()), SingleInstance::Role::primary);
  auto later = instance({"c"});
  EXPECT_EQ(later->acquire(inline_post()), SingleInstance::Role::forwarded);
  EXPECT_EQ(heard.wait_for(1).at(0).args, std::vector<std::string>{"c"});
}

TEST_F(SingleInstanceTest, BrokenPeersDoNotStopTheListener) {
  Launches heard;
  auto first = instance({"a"}, &heard);
  ASSERT_EQ(first->acquire(inline_post()), SingleInstance::Role::primary);

  const auto send_raw = [&](std::string bytes) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = (dir_ / "com.ortavo.desktop.sock").string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    close(fd);
  };
  send_raw("");                                            // connects and says nothing
  send_raw(std::string("\xff\xff\xff\xff", 4));            // an absurd argument count
  send_raw(std::string("\x01\0\0\0\xff\xff\xff\x7f", 8));  // one argument longer than any message
  send_raw(std::string("\x01\0\0\0\x05\0\0\0ab", 10));     // cut off inside an argument

  auto later = instance({"real"});
  EXPECT_EQ(later->acquire(inline_post()), SingleInstance::Role::forwarded);
  const auto launches = heard.wait_for(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].args, std::vector<std::string>{"real"});
}

TEST_F(SingleInstanceTest, AFirstThatNeverListensIsAnErrorAfterTheWait) {
  const int lock = open((dir_ / "com.ortavo.desktop.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  auto later = instance({"x"}, nullptr, 50ms);
  const auto role = later->acquire(inline_post());
  ASSERT_FALSE(role.has_value());
  EXPECT_FALSE(role.error().text.empty());
  close(lock);
}

TEST_F(SingleInstanceTest, AsAServiceTheLaterProcessEndsWithZeroAndTheFirstHearsThroughTheShell) {
  auto app = ortavo::shell::FakeApplication::create();
  Launches heard;
  SingleInstance first(options({"first"}), [&](const SecondLaunch& launch) { heard.add(launch); });
  ASSERT_TRUE(first.start(*app).has_value());

  std::optional<int> exit_code;
  auto later_options = options({"second", "--minimized"});
  later_options.exit = [&](int code) { exit_code = code; };
  SingleInstance later(later_options, [](const SecondLaunch&) { FAIL() << "a forwarded process hears nothing"; });
  ASSERT_TRUE(later.start(*app).has_value());
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(heard.wait_for(1).at(0).args, (std::vector<std::string>{"second", "--minimized"}));
}

// Each peer has its own deadline: connections that say nothing, or stall half-way, do not keep a later launch
// from handing over its command line meanwhile.
TEST_F(SingleInstanceTest, IdleAndStalledPeersDoNotKeepALaterLaunchOut) {
  Launches heard;
  auto first = instance({"a"}, &heard);
  ASSERT_EQ(first->acquire(inline_post()), SingleInstance::Role::primary);
  std::vector<int> idle;
  for (int i = 0; i < 5; ++i) idle.push_back(connect_to(dir_ / "com.ortavo.desktop.sock"));
  const int stalled = connect_to(dir_ / "com.ortavo.desktop.sock");
  ASSERT_EQ(send(stalled, "\x02\0\0\0\x05\0\0\0ab", 10, MSG_NOSIGNAL), 10);

  // Well inside one peer's deadline: served one after another, the idle ones alone would take ten seconds.
  auto later = instance({"later", "--minimized"}, nullptr, 1s);
  EXPECT_EQ(later->acquire(inline_post()), SingleInstance::Role::forwarded);
  EXPECT_EQ(heard.wait_for(1).at(0).args, (std::vector<std::string>{"later", "--minimized"}));

  // Many more idle ones than it serves at once: the oldest make room, and a launch still gets through.
  for (int i = 0; i < 40; ++i) idle.push_back(connect_to(dir_ / "com.ortavo.desktop.sock"));
  auto last = instance({"last"}, nullptr, 1s);
  EXPECT_EQ(last->acquire(inline_post()), SingleInstance::Role::forwarded);
  EXPECT_EQ(heard.wait_for(2).at(1).args, std::vector<std::string>{"last"});
  for (int fd : idle) close(fd);
  close(stalled);
}

// A launch that finds the lock held but cannot hand over its command line ends, with a failure code, instead of
// going on as a second interface.
TEST_F(SingleInstanceTest, ALaunchThatCannotHandOverEndsInsteadOfBecomingASecondInterface) {
  const int lock = open((dir_ / "com.ortavo.desktop.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  auto app = ortavo::shell::FakeApplication::create();
  std::optional<int> exit_code;
  auto later_options = options({"second"}, 50ms);
  later_options.exit = [&](int code) { exit_code = code; };
  SingleInstance later(later_options, [](const SecondLaunch&) {});
  EXPECT_FALSE(later.start(*app).has_value());
  EXPECT_EQ(exit_code, 1);
  close(lock);
}

// The command line may carry a deep link with its token: a first instance that another user runs in a shared
// folder never receives it.
TEST_F(SingleInstanceTest, AListenerOfAnotherUserIsNeverSentTheCommandLine) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user";
  const auto shared = dir_ / "shared";
  std::filesystem::create_directory(shared);
  chmod(dir_.c_str(), 0711);
  chmod(shared.c_str(), 0777);
  int ready[2], report[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    close(report[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const int held = open((shared / "com.ortavo.desktop.lock").c_str(), O_RDWR | O_CREAT, 0600);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = (shared / "com.ortavo.desktop.sock").string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (held < 0 || flock(held, LOCK_EX) != 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 4) != 0)
      _exit(3);
    (void)!write(ready[1], "r", 1);
    // Counts what the other user's launch sends within two seconds.
    char received = 0;
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, 2000) > 0) {
      const int peer = accept(listener, nullptr, nullptr);
      char byte;
      pollfd data{peer, POLLIN, 0};
      if (poll(&data, 1, 500) > 0 && read(peer, &byte, 1) == 1) received = 1;
    }
    (void)!write(report[1], &received, 1);
    _exit(0);
  }
  close(ready[1]);
  close(report[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the other user's listener did not start";
  auto opts = options({"ortavo", "ortavo://split-set/12/secret"}, 300ms);
  opts.runtime_dir = shared;
  SingleInstance later(opts, [](const SecondLaunch&) {});
  const auto role = later.acquire(inline_post());
  ASSERT_FALSE(role.has_value());
  EXPECT_NE(role.error().text.find("another user"), std::string::npos) << role.error().text;
  char received = 1;
  ASSERT_EQ(read(report[0], &received, 1), 1);
  EXPECT_EQ(received, 0) << "the command line reached another user's process";
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(report[0]);
}

// $XDG_RUNTIME_DIR holds the lock and socket only when it is ours alone; else the private folder in /tmp does.
TEST(SingleInstanceFolder, TheRuntimeFolderMustBeOursAndWritableByNoOneElse) {
  const test_support::ScratchFolder scratch("ortavo-runtime");
  ASSERT_FALSE(scratch.path().empty());
  const std::filesystem::path runtime = scratch.path();
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved_value = saved ? saved : "";
  const auto fallback = std::filesystem::path("/tmp") / ("ortavo-" + std::to_string(getuid()));
  struct Case {
    const char* what;
    mode_t mode;
    bool foreign_owner;
    bool used;
  };
  const Case cases[] = {
      {"private", 0700, false, true},
      {"readable by others", 0755, false, true},
      {"writable by the group", 0770, false, false},
      {"writable by everyone", 0777, false, false},
      {"another user's", 0700, true, false},
  };
  for (const Case& c : cases) {
    if (c.foreign_owner && getuid() != 0) continue;
    chmod(runtime.c_str(), c.mode);
    if (chown(runtime.c_str(), c.foreign_owner ? 65534 : getuid(), static_cast<gid_t>(-1)) != 0) continue;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const auto dir = ortavo::shell::default_runtime_dir();
    ASSERT_TRUE(dir.has_value()) << c.what << ": " << dir.error().text;
    EXPECT_EQ(*dir, c.used ? runtime : fallback) << c.what;
  }
  if (saved)
    setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
