// Single-instance forwarding between two instances of one test process, on a private runtime folder.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "shell/fake_shell.hpp"
#include "shell/single_instance.hpp"

namespace {

using namespace std::chrono_literals;
using ortavo::shell::SecondLaunch;
using ortavo::shell::SingleInstance;
using ortavo::shell::SingleInstanceOptions;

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
    char pattern[] = "/tmp/ortavo-single-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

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
  send_raw("");                                   // connects and says nothing
  send_raw(std::string("\xff\xff\xff\xff", 4));   // an absurd argument count
  send_raw(std::string("\x01\0\0\0\xff\xff\xff\x7f", 8));  // one argument longer than any message
  send_raw(std::string("\x01\0\0\0\x05\0\0\0ab", 10));    // cut off inside an argument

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

}  // namespace
