// The executable's notice-agent mode as a process of its own: it runs from the executable alone (without the
// interface's module beside it), fetches the engine's inbox, and loads neither the display toolkit nor the web
// engine. The interface mode without its module ends with a line and exit code 101.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/eventually.hpp"
#include "tests/support/scratch.hpp"
#include "tools/dev-engine/server.hpp"

namespace {

namespace engine = ortavo::dev_engine;
using namespace std::chrono_literals;

std::string read(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A process of the test's, with the environment it is given and its output in a file; ended (SIGKILL) and
// reaped with the object unless it was waited for.
class Process {
 public:
  Process(std::vector<std::string> argv, std::vector<std::string> environment, const std::filesystem::path& output) {
    std::vector<char*> args, env;
    for (auto& arg : argv) args.push_back(arg.data());
    for (auto& entry : environment) env.push_back(entry.data());
    args.push_back(nullptr);
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  // The exit code once it has ended of itself; none when it was ended by a signal.
  std::optional<int> wait() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    pid_ = -1;
    return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt;
  }

 private:
  pid_t pid_ = -1;
};

class NoticeAgentProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    // The executable alone in a folder of its own: the interface's module is not beside it.
    std::filesystem::copy_file(ORTAVO_EXECUTABLE, executable);
    std::filesystem::create_directories(dir.path() / "pipe");
    std::filesystem::create_directories(dir.path() / "home");
  }

  std::vector<std::string> environment() const {
    // No display and no session bus: the agent needs neither to run.
    return {"APPDATA=" + (dir.path() / "appdata").string(),
            "ORTAVO_PIPE_DIR=" + (dir.path() / "pipe").string(),
            "HOME=" + (dir.path() / "home").string(),
            "XDG_CONFIG_HOME=" + (dir.path() / "home" / ".config").string(),
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir.path() / "no-bus").string(),
            "LANG=C.UTF-8"};
  }

  test_support::ScratchFolder dir{"ortavo-agent-process"};
  std::filesystem::path executable = dir.path() / "ortavo";
  std::filesystem::path output = dir.path() / "output";
};

TEST_F(NoticeAgentProcess, RunsWithoutTheInterfacesModuleAndLoadsNoToolkitAndNoWebEngine) {
  auto dev = engine::DevEngine::start({dir.path() / "pipe", {}});
  ASSERT_TRUE(dev) << dev.error().text();
  Process agent({executable.string(), "--notice-agent"}, environment(), output);
  ASSERT_GT(agent.pid(), 0);

  const auto fetched = [&] {
    for (const auto& frame : (*dev)->frames())
      if (frame.op() == "notifications.list") return true;
    return false;
  };
  ASSERT_TRUE(test_support::eventually(fetched, 20s)) << "the agent never asked for its inbox: " << read(output);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "appdata" / "OrtaVo" / "notice-cursor.json"));

  // What the process has mapped once its loop runs and it has tried to show the engine's welcome notice.
  const std::string maps = read("/proc/" + std::to_string(agent.pid()) + "/maps");
  ASSERT_FALSE(maps.empty());
  for (const char* library : {"libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk", "ortavo-interface"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
  EXPECT_NE(maps.find("libgio-2.0"), std::string::npos) << "notifications go over GDBus";

  // A second agent finds the lock held and ends at once with exit code 0.
  Process second({executable.string(), "--notice-agent"}, environment(), dir.path() / "second");
  EXPECT_EQ(second.wait(), std::optional(0));
}

TEST_F(NoticeAgentProcess, TheVersionLineNeedsNoModuleAndTheInterfaceWithoutItEndsWith101) {
  Process version({executable.string(), "--notice-agent", "--version"}, environment(), output);
  EXPECT_EQ(version.wait(), std::optional(0));
  EXPECT_EQ(read(output), "1.0.106\n");

  Process interface({executable.string(), "--minimized"}, environment(), output);
  EXPECT_EQ(interface.wait(), std::optional(101));
  EXPECT_TRUE(read(output).starts_with("ortavo: the interface could not be loaded: ")) << read(output);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "appdata")) << "nothing was touched";
}

}  // namespace
