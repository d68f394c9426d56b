// Toasts, the power record, the ephemeral clipboard copy and the elevated helper, on the fake shell and fakes
// of the desktop; the helper also as the real program.

#include <gtest/gtest.h>
#include <future>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <latch>
#include <thread>

#include "desktop_services.hpp"
#include "graphics.hpp"
#include "host_fixtures.hpp"
#include "notify.hpp"
#include "platform/spawn.hpp"
#include "shell/fake_shell.hpp"
#include "shell/notifications.hpp"
#include "tests/support/scratch.hpp"
#include "window_fixtures.hpp"

namespace {

namespace shell = ortavo::shell;
namespace notify = ortavo_app::notify;
namespace power = ortavo::platform::power;
namespace elevation = ortavo::platform::elevation;
using namespace std::chrono_literals;

struct ToastHost {
  std::shared_ptr<shell::FakeNotificationService> notifications = std::make_shared<shell::FakeNotificationService>();
  std::shared_ptr<shell::FakeApplication> app;
  explicit ToastHost(bool with_main = true) {
    shell::AppConfig config;
    if (with_main) config.windows = {window_test::main_config()};
    shell::AppBuilder builder;
    builder.add_service(notifications);
    app = shell::FakeApplication::create(std::move(config), std::move(builder));
    app->run([](shell::Application&, const shell::RunEvent&) {});
  }
};

TEST(Toast, CategoriesWindowStateAndTheNoticeAgent) {
  struct Row {
    const char* name;
    std::string_view category;
    bool visible, minimized, focused, agent;
    notify::ToastOutcome outcome;
  };
  using enum notify::ToastOutcome;
  const Row rows[] = {
      {"update while hidden", "update", false, false, false, false, shown},
      {"support while hidden", "support", false, false, false, false, shown},
      {"connection while hidden", "connection", false, false, false, false, shown},
      {"watched main", "update", true, false, true, false, suppressed},
      {"visible but not focused", "update", true, false, false, false, shown},
      {"visible, focused, minimized", "update", true, true, true, false, shown},
      {"notice with the agent running, main hidden", "notice", false, false, false, true, suppressed},
      {"notice with the agent gone", "notice", false, false, false, false, shown},
      {"unknown category", "promo", false, false, false, false, unavailable},
      {"known category in upper case", "Update", false, false, false, false, unavailable},
      {"known category with a blank", "update ", false, false, false, false, unavailable},
  };
  for (const auto& row : rows) {
    ToastHost host;
    auto& state = host.app->fake_window("main")->state;
    state.visible = row.visible;
    state.minimized = row.minimized;
    state.focused = row.focused;
    const auto outcome = notify::toast(*host.app, row.category, "Title", "Body", [&] { return row.agent; });
    EXPECT_EQ(outcome, row.outcome) << row.name;
    EXPECT_EQ(host.notifications->shown().size(), row.outcome == shown ? 1u : 0u) << row.name;
  }
}

TEST(Toast, FailingServiceAndMissingMainAndTheJournal) {
  const test_support::ScratchFolder scratch("ortavo-toast");
  ASSERT_FALSE(scratch.path().empty());
  const std::filesystem::path journal_path = scratch.path() / "ui-journal.log";
  {
    host_test::RecordingJournal journal(journal_path);
    ToastHost host(false);
    EXPECT_EQ(notify::toast(*host.app, "update", "T", "B", {}), notify::ToastOutcome::shown);
    host.notifications->fail_next();
    EXPECT_EQ(notify::toast(*host.app, "support", "T", "B", {}), notify::ToastOutcome::unavailable);
    EXPECT_EQ(notify::toast(*host.app, "other", "T", "B", {}), notify::ToastOutcome::unavailable);
  }
  const std::string lines = host_test::read_file(journal_path);
  EXPECT_NE(lines.find("notify"), std::string::npos);
  EXPECT_NE(lines.find("source=update"), std::string::npos) << lines;
  EXPECT_NE(lines.find("status=unavailable"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("other"), std::string::npos) << lines;
}

TEST(PowerRecord, MapsTheStatusBytes) {
  struct Row {
    const char* name;
    std::optional<power::SystemPowerStatus> status;
    const char* record;
  };
  const Row rows[] = {
      {"no answer", std::nullopt, R"({"batteryPercent":null,"pluggedIn":true,"saverOn":false})"},
      {"desktop without battery", power::SystemPowerStatus{0, 128, 255, 0},
       R"({"batteryPercent":null,"pluggedIn":true,"saverOn":false})"},
      {"on battery", power::SystemPowerStatus{0, 0, 42, 0},
       R"({"batteryPercent":42,"pluggedIn":false,"saverOn":false})"},
      {"full and plugged", power::SystemPowerStatus{1, 0, 100, 0},
       R"({"batteryPercent":100,"pluggedIn":true,"saverOn":false})"},
      {"unknown line", power::SystemPowerStatus{255, 0, 101, 1},
       R"({"batteryPercent":null,"pluggedIn":true,"saverOn":true})"},
  };
  for (const auto& row : rows) EXPECT_EQ(notify::power_record(row.status).dump(), row.record) << row.name;
}

class PowerSupplyFolder : public host_test::TempFolder {
 protected:
  void supply(const std::string& name, std::map<std::string, std::string> values) {
    std::filesystem::create_directories(root() / name);
    for (const auto& [file, value] : values) host_test::write_file(root() / name / file, value + "\n");
  }
};

TEST_F(PowerSupplyFolder, ReadsMainsAndSystemBatteries) {
  EXPECT_EQ(power::read_power_supply_folder(root()), std::nullopt);
  supply("AC", {{"type", "Mains"}, {"online", "0"}});
  EXPECT_EQ(power::read_power_supply_folder(root()), (power::SystemPowerStatus{0, 128, 255, 0}));
  supply("BAT0", {{"type", "Battery"}, {"capacity", "57"}});
  supply("hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}});
  EXPECT_EQ(power::read_power_supply_folder(root()), (power::SystemPowerStatus{0, 0, 57, 0}));
  supply("AC", {{"type", "Mains"}, {"online", "1"}});
  EXPECT_EQ(notify::power_record(power::read_power_supply_folder(root())).dump(),
            R"({"batteryPercent":57,"pluggedIn":true,"saverOn":false})");
}

// Runs the clearer's main-thread work inline, as the fake shell does.
const auto inline_main = [](std::function<void()> work) { work(); };

TEST(EphemeralClipboard, ClearsOnlyItsOwnText) {
  auto clipboard = std::make_shared<ortavo::platform::clipboard::FakeClipboard>();
  // Still its own text: cleared.
  ASSERT_TRUE(clipboard->set_text("first"));
  notify::clipboard_clear_copy(*clipboard, "first", inline_main);
  EXPECT_EQ(clipboard->text(), std::nullopt);

  // Replaced by someone else: left alone.
  clipboard->replace("other");
  notify::clipboard_clear_copy(*clipboard, "first", inline_main);
  EXPECT_EQ(clipboard->text(), "other");

  // A copy holding NUL is compared up to its first NUL, as the clipboard's text ends there.
  clipboard->replace("ab");
  notify::clipboard_clear_copy(*clipboard, std::string("ab\0cd", 5), inline_main);
  EXPECT_EQ(clipboard->text(), std::nullopt);

  // The empty text is cleared when still there; no text at all is left as it is.
  clipboard->replace("");
  notify::clipboard_clear_copy(*clipboard, "", inline_main);
  EXPECT_EQ(clipboard->text(), std::nullopt);
}

// The clears that have run so far, and the clipboard's text right after each.
struct ClearLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<std::string>> after;
  std::shared_ptr<ortavo::platform::clipboard::FakeClipboard> clipboard =
      std::make_shared<ortavo::platform::clipboard::FakeClipboard>();

  std::function<void(std::function<void()>)> main() {
    return [this](std::function<void()> work) {
      work();
      std::lock_guard guard(mutex);
      after.push_back(clipboard->text());
      changed.notify_all();
    };
  }
  std::vector<std::optional<std::string>> wait_for(std::size_t clears) {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 10s, [&] { return after.size() >= clears; }));
    return after;
  }
};

TEST(EphemeralClipboard, EachClearComparesOnlyItsOwnCopyAtItsOwnTime) {
  using Texts = std::vector<std::optional<std::string>>;
  {
    // A newer copy of another text: the older clear leaves it, the newer one clears it.
    ClearLog log;
    ortavo_app::clipboard_clearer::ClipboardClearer clearer;
    ASSERT_TRUE(notify::clipboard_ephemeral(log.clipboard, "first", 20ms, log.main(), clearer));
    ASSERT_TRUE(notify::clipboard_ephemeral(log.clipboard, "second", 60ms, log.main(), clearer));
    EXPECT_EQ(log.wait_for(2), (Texts{"second", std::nullopt}));
  }
  {
    // A newer copy of the same text is cleared at the older copy's time.
    ClearLog log;
    ortavo_app::clipboard_clearer::ClipboardClearer clearer;
    ASSERT_TRUE(notify::clipboard_ephemeral(log.clipboard, "same", 20ms, log.main(), clearer));
    ASSERT_TRUE(notify::clipboard_ephemeral(log.clipboard, "same", 1h, log.main(), clearer));
    EXPECT_EQ(log.wait_for(1), (Texts{std::nullopt}));
  }
  {
    // A copy made later but due sooner is cleared first: the one thread waits for the earliest time.
    ClearLog log;
    ortavo_app::clipboard_clearer::ClipboardClearer clearer;
    ASSERT_TRUE(notify::clipboard_ephemeral(log.clipboard, "late", 1h, log.main(), clearer));
    ASSERT_TRUE(notify::clipboard_ephemeral(log.clipboard, "soon", 20ms, log.main(), clearer));
    EXPECT_EQ(log.wait_for(1), (Texts{std::nullopt}));
  }
}

// The threads of this process.
std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

TEST(EphemeralClipboard, OneThreadServesEveryCopy) {
  auto clipboard = std::make_shared<ortavo::platform::clipboard::FakeClipboard>();
  const std::size_t before = thread_count();
  for (int copy = 0; copy < 50; ++copy)
    ASSERT_TRUE(notify::clipboard_ephemeral(clipboard, "copy " + std::to_string(copy), 1h, inline_main));
  // At most the process's clearer itself, started by the first copy.
  EXPECT_LE(thread_count(), before + 1);
}

TEST(EphemeralClipboard, BusyAndFailedClipboard) {
  auto clipboard = std::make_shared<ortavo::platform::clipboard::FakeClipboard>();
  clipboard->fail_next(ortavo::platform::clipboard::ClipboardError::busy);
  EXPECT_EQ(notify::clipboard_ephemeral(clipboard, "x", 1h, inline_main).error(), "clipboard.busy");
  clipboard->fail_next(ortavo::platform::clipboard::ClipboardError::failed);
  EXPECT_EQ(notify::clipboard_ephemeral(clipboard, "x", 1h, inline_main).error(), "clipboard.failed");
}

// An elevation that answers as told and records what it was asked to start.
struct ScriptedElevation : elevation::Elevation {
  elevation::ElevatedEnd answer{elevation::ElevatedEnd::Kind::exited, 0};
  std::vector<std::vector<std::string>> started;
  std::function<void()> while_running;
  elevation::ElevatedEnd run_elevated(const std::filesystem::path& program, const std::vector<std::string>& args,
                                      std::chrono::milliseconds) override {
    std::vector<std::string> line{program.filename().string()};
    line.insert(line.end(), args.begin(), args.end());
    started.push_back(line);
    if (while_running) while_running();
    return answer;
  }
};

class HelperFolders : public host_test::TempFolder {
 protected:
  std::filesystem::path executable() { return root() / "bin" / "ortavo"; }
  void place(const std::filesystem::path& path, const std::string& script = "#!/bin/sh\nexit 0\n") {
    std::filesystem::create_directories(path.parent_path());
    host_test::write_file(path, script);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
};

TEST_F(HelperFolders, FindsTheHelperBesideOrInService) {
  EXPECT_EQ(notify::find_helper(std::nullopt), std::nullopt);
  EXPECT_EQ(notify::find_helper(executable()), std::nullopt);
  std::filesystem::create_directories(root() / "bin" / "ipcctl-elevated");  // a folder is no helper
  place(root() / "service" / "ipcctl-elevated");
  EXPECT_EQ(notify::find_helper(executable()), root() / "service" / "ipcctl-elevated");
  std::filesystem::remove(root() / "bin" / "ipcctl-elevated");
  place(root() / "bin" / "ipcctl-elevated");
  EXPECT_EQ(notify::find_helper(executable()), root() / "bin" / "ipcctl-elevated");
}

TEST_F(HelperFolders, AnswersOfTheHelper) {
  using Kind = elevation::ElevatedEnd::Kind;
  place(root() / "bin" / "ipcctl-elevated");
  struct Row {
    const char* name;
    std::string_view mode;
    std::optional<bool> lan;
    elevation::ElevatedEnd end;
    std::string_view answer;
    std::vector<std::string> started;
  };
  const Row rows[] = {
      {"applied",
       "always_on",
       true,
       {Kind::exited, 0},
       "applied",
       {"ipcctl-elevated", "killswitch", "set", "always_on", "--lan", "on"}},
      {"lan off",
       "auto",
       false,
       {Kind::exited, 0},
       "applied",
       {"ipcctl-elevated", "killswitch", "set", "auto", "--lan", "off"}},
      {"lan not given",
       "off",
       std::nullopt,
       {Kind::exited, 0},
       "applied",
       {"ipcctl-elevated", "killswitch", "set", "off"}},
      {"non-zero exit",
       "off",
       std::nullopt,
       {Kind::exited, 3},
       "failed",
       {"ipcctl-elevated", "killswitch", "set", "off"}},
      {"user cancelled the prompt",
       "off",
       std::nullopt,
       {Kind::declined},
       "declined",
       {"ipcctl-elevated", "killswitch", "set", "off"}},
      {"did not start",
       "off",
       std::nullopt,
       {Kind::not_started},
       "failed",
       {"ipcctl-elevated", "killswitch", "set", "off"}},
      {"time-out", "off", std::nullopt, {Kind::timed_out}, "failed", {"ipcctl-elevated", "killswitch", "set", "off"}},
      {"unknown mode", "ALWAYS_ON", true, {Kind::exited, 0}, "failed", {}},
  };
  for (const auto& row : rows) {
    ScriptedElevation scripted;
    scripted.answer = row.end;
    EXPECT_EQ(notify::killswitch_elevated(scripted, executable(), row.mode, row.lan, 30000ms), row.answer) << row.name;
    EXPECT_EQ(scripted.started, row.started.empty() ? std::vector<std::vector<std::string>>{}
                                                    : std::vector<std::vector<std::string>>{row.started})
        << row.name;
  }
  ScriptedElevation unused;
  EXPECT_EQ(notify::killswitch_elevated(unused, root() / "elsewhere" / "ortavo", "off", std::nullopt, 1s),
            "unavailable");
  EXPECT_TRUE(unused.started.empty());
}

TEST_F(HelperFolders, TheRealHelperStartedByTheStandInElevation) {
  // The stand-in starts the program itself, as the desktop's elevation would after the prompt.
  auto stand_in = elevation::make_elevation(std::nullopt);
  std::filesystem::create_directories(root() / "bin");
  std::filesystem::copy_file(ORTAVO_ELEVATED_HELPER, root() / "bin" / "ipcctl-elevated");
  EXPECT_EQ(notify::killswitch_elevated(*stand_in, executable(), "always_on", false, 10s), "applied");
  EXPECT_EQ(notify::killswitch_elevated(*stand_in, executable(), "auto", std::nullopt, 10s), "applied");

  // A helper that outlives the limit answers "failed" and is left to finish.
  std::filesystem::remove(root() / "bin" / "ipcctl-elevated");
  place(root() / "bin" / "ipcctl-elevated", "#!/bin/sh\nsleep 2\n");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(notify::killswitch_elevated(*stand_in, executable(), "off", std::nullopt, 100ms), "failed");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);

  // pkexec's code for a dismissed prompt is a refusal, not a failure.
  place(root() / "pkexec", "#!/bin/sh\nexit 126\n");
  auto prompting = elevation::make_elevation(root() / "pkexec");
  EXPECT_EQ(notify::killswitch_elevated(*prompting, executable(), "off", std::nullopt, 10s), "declined");
}

TEST(KillswitchCommand, AnswersFromThePoolWhileTheMainThreadGoesOn) {
  window_test::FakeHost host;
  auto scripted = std::make_shared<ScriptedElevation>();
  std::latch release(1);
  scripted->while_running = [&] { release.wait(); };
  auto services = std::make_shared<ortavo_app::desktop_services::DesktopServices>();
  services->elevation = scripted;
  const test_support::ScratchFolder scratch("ortavo-helper");
  ASSERT_FALSE(scratch.path().empty());
  const std::filesystem::path folder = scratch.path();
  host_test::write_file(folder / "ipcctl-elevated", "");
  services->executable = folder / "ortavo";
  std::vector<std::thread> pool;
  services->run_blocking = [&pool](std::function<void()> work) { pool.emplace_back(std::move(work)); };
  ASSERT_TRUE(host.app->manage(services));

  auto answers = host.app->invoke("main", "killswitch_elevated",
                                  nlohmann::json{{"mode", "always_on"}, {"allowLocalNetwork", nullptr}});
  // The dispatcher has returned while the helper still runs: the main thread takes the next command at once.
  EXPECT_EQ(answers->count(), 0u);
  EXPECT_EQ(window_test::resolution(host.app->invoke("main", "app_version")), "\"1.0.106\"");
  release.count_down();
  for (auto& thread : pool) thread.join();
  EXPECT_EQ(window_test::resolution(answers), "\"applied\"");
  EXPECT_EQ(scripted->started,
            (std::vector<std::vector<std::string>>{{"ipcctl-elevated", "killswitch", "set", "always_on"}}));

  EXPECT_EQ(window_test::rejection(
                host.app->invoke("main", "killswitch_elevated", nlohmann::json{{"allowLocalNetwork", true}})),
            "\"invalid args `mode` for command `killswitch_elevated`: command killswitch_elevated missing required key "
            "mode\"");
}

TEST(SpawnAndWait, ExitCodesAndTheLimit) {
  namespace spawn = ortavo::platform::spawn;
  EXPECT_EQ(spawn::run_and_wait({"/bin/sh", {"-c", "exit 7"}}, 10s).value(), std::optional<int>(7));
  EXPECT_EQ(spawn::run_and_wait({"/bin/sh", {"-c", "sleep 1"}}, 50ms).value(), std::optional<int>{});
  EXPECT_FALSE(spawn::run_and_wait({"/nonexistent/program", {}}, 1s).has_value());
}

TEST(GraphicsRenderer, SoftwareRasterisersByName) {
  struct Row {
    const char* name;
    bool software;
  };
  const Row rows[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"software  renderer", true},
      {"Google SwiftShader", true},
      {"Software Rasterizer", true},
      {"Microsoft Basic Render Driver", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", false},
      {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(ortavo_app::graphics::software_renderer(row.name), row.software) << row.name;
}

TEST(GraphicsRenderer, WebViewsComposeThroughGlUnlessItIsSoftware) {
  namespace graphics = ortavo_app::graphics;
  EXPECT_FALSE(graphics::composite_with_gl("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(graphics::composite_with_gl("NVIDIA GeForce RTX 3060/PCIe/SSE2"));
  // A probe that could not tell leaves it to the web engine, as before there was a probe.
  EXPECT_TRUE(graphics::composite_with_gl(std::nullopt));
}

TEST(GraphicsRenderer, AskedOfTheProbeProgram) {
  namespace graphics = ortavo_app::graphics;
  test_support::ScratchFolder scratch("gl-probe");
  ASSERT_FALSE(scratch.path().empty());
  const auto probe = [&](const char* name, const char* body) {
    const auto path = scratch.path() / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  };
  EXPECT_EQ(graphics::ask_renderer(probe("answers", "printf 'llvmpipe (LLVM 15.0.6, 256 bits)'")),
            std::optional<std::string>("llvmpipe (LLVM 15.0.6, 256 bits)"));
  // A probe whose GL failed, or none beside the executable: the name is unknown.
  EXPECT_EQ(graphics::ask_renderer(probe("fails", "printf 'no EGL display' >&2; exit 1")), std::nullopt);
  EXPECT_EQ(graphics::ask_renderer(scratch.path() / "missing"), std::nullopt);
}

TEST(SpawnAndRead, OutputOnlyOfAProgramThatSucceeds) {
  namespace spawn = ortavo::platform::spawn;
  EXPECT_EQ(spawn::read_output({"/bin/sh", {"-c", "printf 'llvmpipe 15'"}}, 64, 10s).value(),
            std::optional<std::string>("llvmpipe 15"));
  // Cut at the limit of bytes, failed, or still running at the limit of time: nothing.
  EXPECT_EQ(spawn::read_output({"/bin/sh", {"-c", "printf 0123456789"}}, 4, 10s).value(),
            std::optional<std::string>("0123"));
  EXPECT_EQ(spawn::read_output({"/bin/sh", {"-c", "printf partial; exit 1"}}, 64, 10s).value(), std::nullopt);
  EXPECT_EQ(spawn::read_output({"/bin/sh", {"-c", "printf early; exec sleep 5"}}, 64, 50ms).value(), std::nullopt);
  EXPECT_FALSE(spawn::read_output({"/nonexistent/program", {}}, 64, 1s).has_value());
}

}  // namespace

namespace {

struct FixedPower : power::PowerSource {
  std::optional<power::SystemPowerStatus> status() override {
    return power::SystemPowerStatus{.ac_line_status = 0, .battery_flag = 1, .battery_life_percent = 42};
  }
};

TEST(DesktopCommands, RecordsAnswerWithTheirMembersInOrder) {
  window_test::FakeHost host;
  auto services = std::make_shared<ortavo_app::desktop_services::DesktopServices>();
  services->power = std::make_shared<FixedPower>();
  ASSERT_TRUE(host.app->manage(services));
  EXPECT_EQ(window_test::resolution(host.app->invoke("main", "power_status")),
            R"({"pluggedIn":false,"batteryPercent":42,"saverOn":false,"graphicsRenderer":null})");
  // The GL renderer's name, once the host's probe has told it.
  std::promise<std::optional<std::string>> probe;
  probe.set_value("llvmpipe (LLVM 15.0.6, 256 bits)");
  services->graphics_renderer = probe.get_future().share();
  EXPECT_EQ(
      window_test::resolution(host.app->invoke("main", "power_status")),
      R"json({"pluggedIn":false,"batteryPercent":42,"saverOn":false,"graphicsRenderer":"llvmpipe (LLVM 15.0.6, 256 bits)"})json");
  const std::string config = window_test::resolution(host.app->invoke("main", "api_config"));
  EXPECT_TRUE(config.starts_with(R"({"websiteUrl":")")) << config;
  EXPECT_NE(config.find(R"(,"checkoutUrl":)"), std::string::npos) << config;
}

}  // namespace
