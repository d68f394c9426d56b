#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/process.hpp"
#include "tests/support/scratch.hpp"

namespace process = ortavo::platform::process;
using namespace std::chrono_literals;

namespace {

TEST(ProcessArguments, LossyUtf8AndProgramFirst) {
  const char* argv[] = {"/opt/ortavo", "--minimized", "bad\xff", ""};
  const auto args = process::arguments_from(4, argv);
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0], "/opt/ortavo");
  EXPECT_EQ(args[2], "bad\xEF\xBF\xBD");
  EXPECT_EQ(args[3], "");

  const auto own = process::arguments();
  ASSERT_FALSE(own.empty());
  EXPECT_NE(own[0].find("ortavo_platform_tests"), std::string::npos);
}

TEST(ProcessIdentity, ExecutableAndId) {
  auto exe = process::executable_path();
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->filename(), "ortavo_platform_tests");
  EXPECT_EQ(process::current_id(), static_cast<std::uint32_t>(::getpid()));
}

TEST(ProcessIdentity, ReplacedExecutableKeepsItsPath) {
  const test_support::ScratchFolder scratch("ortavo-exe");
  ASSERT_FALSE(scratch.path().empty());
  const std::filesystem::path dir = scratch.path();
  const auto exe = dir / "ortavo";
  std::filesystem::copy_file("/bin/sleep", exe);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl(exe.c_str(), "ortavo", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The child runs the copy once /proc shows it.
  for (int i = 0; i < 200 && process::executable_path_of(static_cast<std::uint32_t>(child)).value_or("") != exe; ++i) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(process::executable_path_of(static_cast<std::uint32_t>(child)).value_or(""), exe);

  // An update renames a new file over the running one.
  std::filesystem::copy_file("/bin/sleep", dir / "ortavo.new");
  std::filesystem::rename(dir / "ortavo.new", exe);
  EXPECT_EQ(process::executable_path_of(static_cast<std::uint32_t>(child)).value_or(""), exe);

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

pid_t spawn_sleeper() {
  const pid_t child = ::fork();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  return child;
}

TEST(ProcessWait, EndsWhenThePredecessorEnds) {
  const pid_t child = spawn_sleeper();
  std::thread ender([child] {
    std::this_thread::sleep_for(50ms);
    ::kill(child, SIGTERM);
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(process::wait_for_exit(static_cast<std::uint32_t>(child), 10s), process::WaitOutcome::ended);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  ender.join();
  ::waitpid(child, nullptr, 0);
}

TEST(ProcessWait, TimesOutOnALivingProcess) {
  const pid_t child = spawn_sleeper();
  EXPECT_EQ(process::wait_for_exit(static_cast<std::uint32_t>(child), 30ms), process::WaitOutcome::timed_out);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Reaped: the id now names no process.
  EXPECT_EQ(process::wait_for_exit(static_cast<std::uint32_t>(child), 10s), process::WaitOutcome::ended);
}

TEST(ProcessWait, IdsThatCannotBeWatched) {
  EXPECT_EQ(process::wait_for_exit(0, 10s), process::WaitOutcome::failed);
  EXPECT_EQ(process::wait_for_exit(4'000'000'000u, 10s), process::WaitOutcome::failed);
  // Beyond the kernel's pid range but a valid pid_t: no such process.
  EXPECT_EQ(process::wait_for_exit(2'000'000'000u, 10s), process::WaitOutcome::ended);
}

TEST(ProcessEnvironment, FixedAndSystem) {
  const auto env = process::fixed_environment({{"APPDATA", ""}, {"HOME", "/home/u"}});
  EXPECT_EQ(env("APPDATA"), "");
  EXPECT_EQ(env("HOME"), "/home/u");
  EXPECT_EQ(env("XDG_CONFIG_HOME"), std::nullopt);

  ::setenv("ORTAVO_TEST_VARIABLE", "value", 1);
  EXPECT_EQ(process::system_environment()("ORTAVO_TEST_VARIABLE"), "value");
  ::unsetenv("ORTAVO_TEST_VARIABLE");
  EXPECT_EQ(process::system_environment()("ORTAVO_TEST_VARIABLE"), std::nullopt);
}

}  // namespace
