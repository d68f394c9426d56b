// The replacement watcher: when changed metadata counts as settled, the relaunch's command line, the journal
// line of a failed start, and the end of the old process (the forced one too).

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "replaced.hpp"
#include "window_fixtures.hpp"

namespace {

using namespace window_test;
namespace replaced = ortavo_app::replaced;
namespace files = ortavo::platform::files;
namespace spawn = ortavo::platform::spawn;
using namespace std::chrono_literals;

files::FileInfo info(std::uint64_t size, std::uint64_t ticks) {
  return {size, ortavo::filetime::FileTime::from_ticks(ticks)};
}
const files::FileInfo baseline = info(1000, 500);
const files::Result<files::FileInfo> missing = std::unexpected(ortavo::io::from_errno(2));

TEST(ExecutableSettled, TwoEqualChangedChecksInARow) {
  struct Row {
    const char* name;
    std::vector<files::Result<files::FileInfo>> checks;
    std::vector<bool> settled;
  };
  const std::vector<Row> rows = {
      {"replaced once", {info(2000, 600), info(2000, 600)}, {false, true}},
      {"unchanged", {baseline, baseline, baseline}, {false, false, false}},
      {"written in steps", {info(10, 600), info(20, 601), info(20, 601)}, {false, false, true}},
      {"only the time changes", {info(1000, 600), info(1000, 600)}, {false, true}},
      {"only the size changes", {info(999, 500), info(999, 500)}, {false, true}},
      {"no time on either side", {files::FileInfo{5, std::nullopt}, files::FileInfo{5, std::nullopt}}, {false, true}},
      {"unreadable between", {info(2000, 600), missing, info(2000, 600), info(2000, 600)}, {false, false, false, true}},
      {"deleted, then created", {missing, missing, info(7, 700), info(7, 700)}, {false, false, false, true}},
      {"back to the baseline", {info(2000, 600), baseline, info(2000, 600)}, {false, false, false}},
      // After a failed start the pending values stay, so every later check tries again.
      {"stays settled", {info(2000, 600), info(2000, 600), info(2000, 600)}, {false, true, true}},
  };
  for (const Row& row : rows) {
    std::optional<files::FileInfo> pending;
    std::vector<bool> seen;
    for (const auto& check : row.checks) seen.push_back(replaced::executable_settled(baseline, pending, check));
    EXPECT_EQ(seen, row.settled) << row.name;
  }
}

// Metadata that reads as the baseline for the first `unchanged` checks and as the new file afterwards.
class ScriptedExecutable {
 public:
  explicit ScriptedExecutable(int unchanged) : unchanged_(unchanged) {}
  replaced::MetadataReader reader() {
    return [this](const std::filesystem::path& path) -> files::Result<files::FileInfo> {
      std::lock_guard guard(mutex_);
      paths_.push_back(path);
      return ++checks_ <= unchanged_ ? baseline : info(4096, 900);
    };
  }
  int checks() const { return checks_; }

 private:
  std::mutex mutex_;
  int unchanged_;
  int checks_ = 0;
  std::vector<std::filesystem::path> paths_;
};

class Relaunch : public host_test::TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    journal.emplace(root() / "ui-journal.log");
  }
  replaced::WatcherOptions options(ScriptedExecutable& executable) {
    replaced::WatcherOptions out;
    out.executable = "/opt/ortavo/ortavo";
    out.baseline = baseline;
    out.interval = 1ms;
    out.metadata = executable.reader();
    out.spawner = &spawner;
    out.process_id = 4242;
    out.end = [this](int code) { ended = code; };
    return out;
  }

  spawn::RecordingSpawner spawner;
  std::optional<int> ended;
  std::optional<host_test::RecordingJournal> journal;
};

TEST_F(Relaunch, StartsTheNewFileOnceSettledAndAsksTheLoopToExit) {
  struct Row {
    const char* name;
    bool main_window;
    bool visible;
    const char* failing;  // an injected window failure
    std::vector<std::string> args;
  };
  const std::vector<Row> rows = {
      {"main visible", true, true, nullptr, {"--after-replace", "4242"}},
      {"main hidden in the tray", true, false, nullptr, {"--after-replace", "4242", "--minimized"}},
      {"visibility unknown", true, true, "main.is_visible", {"--after-replace", "4242", "--minimized"}},
      {"no main window", false, false, nullptr, {"--after-replace", "4242", "--minimized"}},
  };
  for (const Row& row : rows) {
    FakeHost host({.windows = row.main_window ? std::vector{main_config()} : std::vector<shell::WindowConfig>{}});
    if (row.main_window) host.main().state.visible = row.visible;
    if (row.failing) host.app->fail(row.failing);
    spawn::RecordingSpawner row_spawner;
    ScriptedExecutable executable(2);
    auto watcher = options(executable);
    watcher.spawner = &row_spawner;
    replaced::replaced_watch_loop(host.app, std::move(watcher));

    // Two checks see the baseline, the next two the same new file: the relaunch comes at the fourth.
    EXPECT_EQ(executable.checks(), 4) << row.name;
    EXPECT_EQ(row_spawner.requests(),
              (std::vector<spawn::SpawnRequest>{{"/opt/ortavo/ortavo", row.args, spawn::Stdio::inherit}}))
        << row.name;
    EXPECT_EQ(host.app->exit_code(), 0) << row.name;
    EXPECT_FALSE(ended) << row.name;
  }
}

TEST_F(Relaunch, AFailedStartIsJournaledAndTriedAgainAtEveryCheck) {
  FakeHost host;
  spawner.fail_next(2);
  ScriptedExecutable executable(0);
  replaced::replaced_watch_loop(host.app, options(executable));

  EXPECT_EQ(executable.checks(), 4);
  EXPECT_EQ(spawner.requests().size(), 3u);
  const std::string line = std::string(host_test::fixed_time) +
                           " error source=Replaced.Relaunch code=none message=update.relaunchFailed\r\n";
  EXPECT_EQ(host_test::read_file(root() / "ui-journal.log"), line + line);
  EXPECT_EQ(host.app->exit_code(), 0);
}

TEST_F(Relaunch, AnUndeliveredExitRestoresTheSystemProxyBeforeTheProcessEnds) {
  FakeHost host({.windows = {main_config(), window_config("support-1", 400, 600)}});
  auto& bridge = host.register_bridge();
  host.app->fail("exit", std::string(shell::loop_unavailable_text));
  ScriptedExecutable executable(0);
  auto watcher = options(executable);
  watcher.end = [&](int code) {
    EXPECT_TRUE(bridge.manager->shutting_down.load());
    EXPECT_EQ(bridge.wake->sends(), 1u);
    EXPECT_TRUE(host.app->window_labels().empty());
    ended = code;
  };
  replaced::replaced_watch_loop(host.app, std::move(watcher));

  EXPECT_EQ(ended, 0);
  EXPECT_EQ(spawner.requests().size(), 1u);
  // A relaunch is no quit: nothing is journaled.
  EXPECT_EQ(host_test::read_file(root() / "ui-journal.log"), "");
}

}  // namespace
