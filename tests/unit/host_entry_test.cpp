#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "entry.hpp"
#include "host_fixtures.hpp"
#include "platform/registry.hpp"

namespace {

namespace entry = ortavo_app::entry;
namespace reg = ortavo::platform::registry;

// Every service the entry uses, recording what it was asked for.
class EntryFakes : public host_test::TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    seed_runtime(reg::RegValue::text("2.50.6"));
  }

  void seed_runtime(const reg::RegValue& value, reg::View view = reg::View::wow64_32) {
    registry = std::make_unique<reg::MemoryRegistry>();
    registry->seed(reg::Root::local_machine, reg::webview_runtime_key, reg::webview_runtime_value, value, view);
  }

  entry::Services services(std::vector<std::string> args) {
    entry::Services s;
    s.args = std::move(args);
    s.write_stderr = [this](std::string_view text) { err += text; };
    s.set_app_user_model_id = [this](std::string_view id) { calls.push_back("app-id " + std::string(id)); };
    s.wait_for_process = [this](std::uint32_t pid, std::chrono::milliseconds limit) {
      calls.push_back("wait " + std::to_string(pid) + " " + std::to_string(limit.count()));
    };
    s.registry = registry.get();
    s.message_boxes = &boxes;
    s.environment = ortavo::platform::process::fixed_environment({{"APPDATA", root().string()}});
    s.clock = host_test::fixed_clock();
    s.install_default_subscriber = [this](std::shared_ptr<ortavo_app::trace::Registry> r) {
      calls.push_back("subscriber");
      installed = std::move(r);
      return true;
    };
    s.build_context = [this] {
      calls.push_back("context");
      return true;
    };
    s.run_event_loop = [this](entry::InterfaceStates& states) {
      calls.push_back("loop");
      started = states;
      return 0;
    };
    return s;
  }

  // The executable's mode selection with the interface's start-up behind it, as the executable wires them.
  int run(std::vector<std::string> args) {
    auto s = services(std::move(args));
    entry::Modes modes;
    modes.args = s.args;
    modes.write_stdout = [this](std::string_view text) { out += text; };
    modes.run_notice_agent = [this] { calls.push_back("agent"); };
    modes.run_interface = [&s] { return entry::run_interface(s); };
    return entry::process_main(modes);
  }

  std::unique_ptr<reg::MemoryRegistry> registry;
  std::vector<std::string> calls;
  ortavo::platform::message_box::RecordingMessageBoxes boxes;
  std::string out, err;
  std::shared_ptr<ortavo_app::trace::Registry> installed;
  entry::InterfaceStates started;
};

const std::string app_id = "app-id com.ortavo.desktop";
const std::vector<std::string> interface_calls = {app_id, "subscriber", "context", "loop"};

TEST_F(EntryFakes, SelectsTheModeFromTheArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {{"ortavo", "--minimized", "--version"}, "1.0.106\n", {}},
      {{"ortavo", "--notice-agent", "--version"}, "1.0.106\n", {}},
      {{"--version"}, "1.0.106\n", {}},
      {{"ortavo", "--notice-agent"}, "", {"agent"}},
      {{"ortavo", "--minimized", "--notice-agent"}, "", interface_calls},
      {{"ortavo", "--Version"}, "", interface_calls},
      {{"ortavo"}, "", interface_calls},
  };
  for (const Case& c : cases) {
    out.clear();
    calls.clear();
    EXPECT_EQ(run(c.args), 0);
    EXPECT_EQ(out, c.out) << c.args.back();
    EXPECT_EQ(calls, c.calls) << c.args.back();
  }
  EXPECT_TRUE(std::filesystem::is_empty(root())) << "no mode so far touches the data folder";
}

TEST_F(EntryFakes, WaitsForThePredecessorOnlyAfterAValidFirstId) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> wait;
  };
  const std::vector<Case> cases = {
      {{"ortavo", "--after-replace", "4242"}, "wait 4242 10000"},
      {{"ortavo", "--after-replace", "+42"}, "wait 42 10000"},
      {{"ortavo", "--after-replace", "4294967295"}, "wait 4294967295 10000"},
      {{"ortavo", "--after-replace", "7", "--after-replace", "8"}, "wait 7 10000"},
      {{"ortavo", "--after-replace", "x", "--after-replace", "8"}, std::nullopt},
      {{"ortavo", "--after-replace"}, std::nullopt},
      {{"ortavo", "--after-replace", "--minimized"}, std::nullopt},
      {{"ortavo", "--after-replace", "-42"}, std::nullopt},
      {{"ortavo", "--after-replace", "4294967296"}, std::nullopt},
      {{"ortavo", "--after-replace", "12a"}, std::nullopt},
      {{"ortavo", "--after-replace", "+"}, std::nullopt},
      {{"ortavo", "--after-replace", ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    calls.clear();
    run(c.args);
    std::vector<std::string> expected = interface_calls;
    if (c.wait) expected.insert(expected.begin() + 1, *c.wait);  // before the runtime check and the journal
    EXPECT_EQ(calls, expected) << c.args.back();
  }
  run({"ortavo", "--after-replace", "--minimized"});
  EXPECT_TRUE(started.started_minimized);
}

TEST_F(EntryFakes, MissingRuntimeShowsTheBoxAndEndsWithZero) {
  struct Case {
    reg::RegValue value;
    reg::View view;
    bool present;
  };
  const Case cases[] = {
      {reg::RegValue::text("2.50.6"), reg::View::wow64_32, true},
      {reg::RegValue::text("1."), reg::View::wow64_32, true},  // six bytes in UTF-16 with the terminator
      {reg::RegValue::text("1"), reg::View::wow64_32, false},  // four bytes
      {reg::RegValue::text(""), reg::View::wow64_32, false},
      {reg::RegValue::binary("12345"), reg::View::wow64_32, true},
      {reg::RegValue::binary("1234"), reg::View::wow64_32, false},
      {reg::RegValue::text("2.50.6"), reg::View::wow64_64, false},  // only the 32-bit view counts
  };
  for (const Case& c : cases) {
    seed_runtime(c.value, c.view);
    calls.clear();
    boxes.shown.clear();
    EXPECT_EQ(run({"ortavo"}), 0);
    EXPECT_EQ(calls, c.present ? interface_calls : std::vector<std::string>{app_id});
    EXPECT_EQ(boxes.shown.size(), c.present ? 0u : 1u);
  }
  registry = std::make_unique<reg::MemoryRegistry>();
  calls.clear();
  boxes.shown.clear();
  EXPECT_EQ(run({"ortavo", "--after-replace", "9"}), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{app_id, "wait 9 10000"}));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "Ortavo");
  EXPECT_EQ(boxes.shown[0].icon, ortavo::platform::message_box::Icon::error);
  EXPECT_EQ(boxes.shown[0].text,
            "Ortavo requires the Microsoft Edge WebView2 Runtime.\n"
            "Please install it from https://developer.microsoft.com/microsoft-edge/webview2/ and start Ortavo again.\n"
            "\n"
            "Ortavo требуется среда Microsoft Edge WebView2.\n"
            "Установите её со страницы https://developer.microsoft.com/microsoft-edge/webview2/ и запустите Ortavo "
            "снова.");
  EXPECT_TRUE(std::filesystem::is_empty(root()));
}

TEST_F(EntryFakes, StartUpCreatesTheStatesFromTheDataFolderAndArguments) {
  std::filesystem::create_directories(root() / "OrtaVo");
  host_test::write_file(root() / "OrtaVo" / "ui-settings.json", R"({"theme":"dark"})");
  ASSERT_EQ(run({"ortavo", "ortavo://split-set/12/first", "--minimized", " ORTAVO://Split-Set/3/second/ "}), 0);

  EXPECT_EQ(started.deep_links->take(), "ortavo://split-set/12/first");
  EXPECT_TRUE(started.started_minimized);
  EXPECT_EQ(ortavo_app::settings::settings_snapshot(*started.settings).theme, "dark");
  EXPECT_EQ(started.journal->path(), root() / "OrtaVo" / "ui-journal.log");

  // The installed subscriber carries the journal layer.
  ASSERT_TRUE(installed);
  {
    ortavo_app::trace::ScopedDefault scope(installed);
    ortavo_app::journal::record(ortavo_app::journal::JournalKind::quit, {{"tunnel_up", false}});
  }
  EXPECT_EQ(host_test::read_file(root() / "OrtaVo" / "ui-journal.log"),
            std::string(host_test::fixed_time) + " quit tunnel_up=false\r\n");
}

TEST_F(EntryFakes, StartUpPutsBackTheDesktopEntryOfAStandingRunValue) {
  // Launch at login is on, but the desktop's entry, which is what starts the client at login, has gone.
  registry->seed(reg::Root::current_user, ortavo_app::autostart::run_key, ortavo_app::autostart::value_name,
                 reg::RegValue::text("\"/opt/Ortavo/ortavo\" --minimized"));
  auto s = services({"ortavo"});
  s.environment =
      ortavo::platform::process::fixed_environment({{"APPDATA", root().string()}, {"XDG_CONFIG_HOME", root() / "cfg"}});
  s.executable = "/opt/Ortavo/ortavo";
  ASSERT_EQ(entry::run_interface(s), 0);
  EXPECT_NE(host_test::read_file(root() / "cfg" / "autostart" / "ortavo.desktop")
                .find("\nExec=/opt/Ortavo/ortavo --minimized\n"),
            std::string::npos);
  EXPECT_TRUE(ortavo_app::autostart::autostart_get(*started.autostart).registered);
}

TEST_F(EntryFakes, WithoutAFolderTheStatesHaveNoPaths) {
  auto s = services({"ortavo", "  ortavo://split-set/3/tok//  "});
  s.environment = ortavo::platform::process::fixed_environment({{"APPDATA", ""}});
  ASSERT_EQ(entry::run_interface(s), 0);
  EXPECT_FALSE(started.journal->path().has_value());
  EXPECT_FALSE(started.settings->path().has_value());
  EXPECT_FALSE(started.started_minimized);
  EXPECT_EQ(started.deep_links->take(), "ortavo://split-set/3/tok//");
  EXPECT_EQ(started.deep_links->take(), std::nullopt);
}

TEST_F(EntryFakes, ContextFailuresEndWith101AndTheirLine) {
  struct Case {
    std::function<bool()> build;
    std::size_t stack;
    std::string line_start;
  };
  const std::string failed = "the generated application context failed during creation\n";
  const std::vector<Case> cases = {
      {[] { return false; }, ortavo_app::context_thread::stack_size, failed},
      {[]() -> bool { throw std::runtime_error("aborted"); }, ortavo_app::context_thread::stack_size, failed},
      {[] { return true; }, std::size_t{1} << 62, "unable to create thread with 8MiB stack: "},
  };
  for (const Case& c : cases) {
    err.clear();
    calls.clear();
    auto s = services({"ortavo"});
    s.build_context = c.build;
    s.context_stack_bytes = c.stack;
    EXPECT_EQ(entry::run_interface(s), 101);
    EXPECT_TRUE(err.starts_with(c.line_start)) << err;
    EXPECT_TRUE(err.ends_with("\n"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "loop"), calls.end());
  }
}

TEST_F(EntryFakes, TheContextIsBuiltOnAThreadWithAnEightMebibyteStack) {
  auto s = services({"ortavo"});
  std::size_t stack = 0;
  bool other_thread = false;
  const pthread_t main_thread = pthread_self();
  s.build_context = [&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    other_thread = !pthread_equal(main_thread, pthread_self());
    return true;
  };
  EXPECT_EQ(entry::run_interface(s), 0);
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, std::size_t{8} * 1024 * 1024);
}

}  // namespace
