#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "platform/spawn.hpp"
#include "tests/support/scratch.hpp"

namespace spawn = ortavo::platform::spawn;
using namespace std::chrono_literals;

namespace {

class SpawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("ortavo-spawn");
    dir_ = scratch_->path();
    ASSERT_FALSE(dir_.empty());
  }

  // Whether the child has ended and been collected: a zombie would still answer.
  static bool gone(std::uint32_t pid) {
    for (int i = 0; i < 500; ++i) {
      if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  std::optional<test_support::ScratchFolder> scratch_;
  std::filesystem::path dir_;
};

TEST_F(SpawnTest, ArgumentsReachTheProgramAsTheyAreAndNoShellReadsThem) {
  const std::string name = "a b;touch pwned $(touch pwned2)\"'";
  auto pid = spawn::system_spawner().spawn({"/usr/bin/touch", {(dir_ / name).string()}, spawn::Stdio::inherit});
  ASSERT_TRUE(pid) << pid.error().text;
  ASSERT_TRUE(gone(*pid));
  EXPECT_TRUE(std::filesystem::exists(dir_ / name));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

TEST_F(SpawnTest, TheChildGetsOnlyTheStandardDescriptorsOnTheNullDevice) {
  // A descriptor left open across exec, as a lock file of a careless library would be.
  const int leaked = ::open((dir_ / "held.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(leaked, 3);
  auto pid = spawn::system_spawner().spawn({"/bin/sleep", {"30"}, spawn::Stdio::null_device});
  ::close(leaked);
  ASSERT_TRUE(pid) << pid.error().text;
  // The spawn returns once the program runs, so these are the program's descriptors.
  std::map<std::string, std::string> descriptors;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(*pid) + "/fd", ec)) {
    // One the program closes meanwhile is gone from the list.
    auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec) descriptors[entry.path().filename()] = target.string();
  }
  ::kill(static_cast<pid_t>(*pid), SIGKILL);
  EXPECT_EQ(descriptors["0"], "/dev/null");
  EXPECT_EQ(descriptors["1"], "/dev/null");
  EXPECT_EQ(descriptors["2"], "/dev/null");
  // The program opens files of its own as it starts (locale data); none of ours is among them.
  for (const auto& [number, target] : descriptors)
    EXPECT_EQ(target.find(dir_.string()), std::string::npos) << number << " " << target;
  EXPECT_TRUE(gone(*pid));
}

TEST_F(SpawnTest, AMissingProgramIsAnError) {
  auto pid = spawn::system_spawner().spawn({dir_ / "no-such-program", {}, spawn::Stdio::inherit});
  ASSERT_FALSE(pid);
  EXPECT_EQ(pid.error().kind, ortavo::io::IoKind::not_found);
}

TEST(RecordingSpawner, RecordsEveryRequestAndFailsOnDemand) {
  spawn::RecordingSpawner spawner;
  const spawn::SpawnRequest request{"/opt/ortavo", {"--notice-agent"}, spawn::Stdio::null_device};
  spawner.fail_next(1);
  EXPECT_FALSE(spawner.spawn(request));
  auto pid = spawner.spawn(request);
  ASSERT_TRUE(pid);
  EXPECT_EQ(spawner.requests(), (std::vector<spawn::SpawnRequest>{request, request}));
}

}  // namespace
