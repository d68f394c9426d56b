#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app_data.hpp"
#include "host_fixtures.hpp"

namespace {
// Watches every flush to stable storage this test program makes.
std::function<void(int descriptor)> on_fsync;
}  // namespace

extern "C" int fsync(int descriptor) {
  using Real = int (*)(int);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsync"));
  if (on_fsync) on_fsync(descriptor);
  return real(descriptor);
}

namespace {

namespace app_data = ortavo_app::app_data;
using ortavo::platform::process::fixed_environment;

TEST(AppDataFolder, FollowsAppdataThenXdgThenHome) {
  struct Case {
    std::map<std::string, std::string> variables;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {{{"APPDATA", "/roaming"}, {"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/u"}}, "/roaming/OrtaVo"},
      {{{"APPDATA", "relative dir"}}, "relative dir/OrtaVo"},  // used unchanged
      // An empty APPDATA means no folder at all, whatever else is set.
      {{{"APPDATA", ""}, {"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/u"}}, std::nullopt},
      {{{"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/u"}}, "/xdg/OrtaVo"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/OrtaVo"},
      {{{"XDG_CONFIG_HOME", "xdg"}, {"HOME", "/home/u"}}, "/home/u/.config/OrtaVo"},
      {{{"HOME", ""}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto environment = fixed_environment(c.variables);
    const auto folder = app_data::app_data_folder(environment);
    EXPECT_EQ(folder ? std::optional<std::string>(folder->string()) : std::nullopt, c.folder);
    const auto path = app_data::app_data_path(environment, "ui-settings.json");
    EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt,
              c.folder ? std::optional<std::string>(*c.folder + "/ui-settings.json") : std::nullopt);
  }
}

class AppDataFiles : public host_test::TempFolder {
 protected:
  ortavo::platform::process::Environment environment() const {
    return fixed_environment({{"APPDATA", (root() / "roaming").string()}});
  }
  std::filesystem::path folder() const { return root() / "roaming" / "OrtaVo"; }
};

TEST_F(AppDataFiles, PathCreatesNothing) {
  ASSERT_TRUE(app_data::app_data_path(environment(), "ui-journal.log").has_value());
  EXPECT_TRUE(std::filesystem::is_empty(root()));
}

TEST_F(AppDataFiles, LockIsExclusivePerHandleUntilItCloses) {
  auto first = app_data::app_data_lock(environment(), "notice-agent.lock");
  ASSERT_TRUE(first.has_value()) << "the missing folder is created";
  EXPECT_EQ(std::filesystem::file_size(folder() / "notice-agent.lock"), 0u);
  EXPECT_FALSE(app_data::app_data_lock(environment(), "notice-agent.lock").has_value());
  EXPECT_TRUE(app_data::app_data_lock(environment(), "notice-foreground.lock").has_value());
  first.reset();
  EXPECT_TRUE(app_data::app_data_lock(environment(), "notice-agent.lock").has_value());
}

TEST_F(AppDataFiles, NoLockAndNoFolderWithoutAppdata) {
  EXPECT_FALSE(app_data::app_data_lock(fixed_environment({{"APPDATA", ""}}), "notice-agent.lock").has_value());
  EXPECT_TRUE(std::filesystem::is_empty(root()));
}

TEST_F(AppDataFiles, LocksHoldAcrossProcessesAndEndWithTheirHolder) {
  // The interface and the notice agent see each other only through these locks.
  auto held = app_data::app_data_lock(environment(), "notice-agent.lock");
  ASSERT_TRUE(held.has_value());

  const pid_t probe = ::fork();
  ASSERT_GE(probe, 0);
  if (probe == 0) {
    const bool saw_holder = !app_data::app_data_lock(environment(), "notice-agent.lock").has_value();
    // Ends without closing this one: the lock dies with the process.
    auto left_behind = app_data::app_data_lock(environment(), "notice-foreground.lock");
    ::_exit(saw_holder && left_behind ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(probe, &status, 0), probe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process saw no holder";
  EXPECT_TRUE(app_data::app_data_lock(environment(), "notice-foreground.lock").has_value());

  // A program started while the lock is held (the notice agent, a relaunch)
  // must not keep it alive once the holder lets go.
  pid_t child = 0;
  char program[] = "/bin/sleep";
  char seconds[] = "30";
  char* argv[] = {program, seconds, nullptr};
  ASSERT_EQ(::posix_spawn(&child, program, nullptr, nullptr, argv, environ), 0);
  held.reset();
  EXPECT_TRUE(app_data::app_data_lock(environment(), "notice-agent.lock").has_value());
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
}

TEST_F(AppDataFiles, AtomicWriteReplacesTheFileWhole) {
  const auto target = folder() / "program-paths.json";
  ASSERT_TRUE(app_data::write_file_atomic(target, "a much longer first content").has_value());
  ASSERT_TRUE(app_data::write_file_atomic(target, "short").has_value());
  EXPECT_EQ(host_test::read_file(target), "short");
  EXPECT_FALSE(std::filesystem::exists(folder() / "program-paths.json.tmp"));
}

TEST_F(AppDataFiles, TheNewContentIsOnStableStorageBeforeItReplacesTheOld) {
  // Otherwise a power loss right after the rename can leave an empty file.
  const auto target = folder() / "ui-settings.json";
  ASSERT_TRUE(app_data::write_file_atomic(target, "old").has_value());
  std::vector<std::pair<std::string, std::string>> flushes;  // (file, the target's content then)
  on_fsync = [&](int descriptor) {
    const auto file = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor));
    flushes.emplace_back(file.string(), host_test::read_file(target));
  };
  const auto written = app_data::write_file_atomic(target, "new");
  on_fsync = nullptr;
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(host_test::read_file(target), "new");
  const auto temporary = std::find_if(flushes.begin(), flushes.end(),
                                      [&](const auto& flush) { return flush.first == target.string() + ".tmp"; });
  ASSERT_NE(temporary, flushes.end());
  EXPECT_EQ(temporary->second, "old");
}

TEST_F(AppDataFiles, FailedAtomicWritesLeaveTheTargetAlone) {
  const auto target = folder() / "program-paths.json";
  ASSERT_TRUE(app_data::write_file_atomic(target, "old").has_value());

  // The temporary file is "<name>.tmp" beside the target: occupied by a
  // folder, the write fails before the target is touched.
  std::filesystem::create_directories(folder() / "program-paths.json.tmp" / "x");
  EXPECT_FALSE(app_data::write_file_atomic(target, "new").has_value());
  EXPECT_EQ(host_test::read_file(target), "old");
  std::filesystem::remove_all(folder() / "program-paths.json.tmp");

  // A rename that fails removes the temporary file again.
  const auto occupied = folder() / "occupied.json";
  std::filesystem::create_directories(occupied / "x");
  EXPECT_FALSE(app_data::write_file_atomic(occupied, "new").has_value());
  EXPECT_TRUE(std::filesystem::is_directory(occupied / "x"));
  EXPECT_FALSE(std::filesystem::exists(folder() / "occupied.json.tmp"));

  // A parent that cannot be created is reported too.
  host_test::write_file(root() / "plain", "file");
  EXPECT_FALSE(app_data::write_file_atomic(root() / "plain" / "sub" / "f.json", "x").has_value());
}

}  // namespace
