#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async_runtime.hpp"
#include "commands.hpp"
#include "context.hpp"
#include "host_fixtures.hpp"
#include "ipc/bridge.hpp"
#include "setup.hpp"
#include "shell/fake_shell.hpp"
#include "shell/menu.hpp"
#include "shell/tray.hpp"
#include "window.hpp"

namespace {

namespace sh = ortavo::shell;
namespace setup = ortavo_app::setup;
using ortavo_app::ipc::ServiceBridge;

const std::string tray_unavailable_line =
    std::string(host_test::fixed_time) + " error source=Tray.Create code=none message=tray.unavailable\r\n";

// A tray service that notes in the shared record when the icon is asked for, and runs `during_create` then, as
// a toolkit's nested loop would run whatever arrives meanwhile.
class RecordingTrayService : public sh::FakeTrayService {
 public:
  explicit RecordingTrayService(std::vector<std::string>& record) : record_(record) {}
  sh::Result<std::shared_ptr<sh::TrayIcon>> create_tray(sh::TrayIconOptions options) override {
    record_.push_back("tray");
    created = options;
    if (during_create) during_create();
    return FakeTrayService::create_tray(std::move(options));
  }
  // What the icon was created with: the link task may change the tooltip right afterwards.
  sh::TrayIconOptions created;
  std::function<void()> during_create;

 private:
  std::vector<std::string>& record_;
};

class SetupHook : public host_test::TempFolder {
 protected:
  // present: a tray host shows the icon; unshown: the icon is made but no host shows it; pending: the host has
  // not answered by the hook's end; refused: the icon cannot be made; absent: no tray service.
  enum class Tray { present, unshown, pending, refused, absent };

  void SetUp() override {
    TempFolder::SetUp();
    runtime.start();
    services.notice_agent_running = [this] {
      record.push_back("agent probed");
      return false;
    };
    services.start_notice_agent = [this] { record.push_back("agent started"); };
    services.tray_png = png;
    services.decode_tray_image = [](std::span<const std::uint8_t>) -> std::optional<sh::TrayImage> {
      return sh::TrayImage{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0x7f)};
    };
    services.client_config = [this] {
      auto config = ortavo::ipc::default_client_config();
      config.pipe_path = (root() / "no-engine" / "OrtaVo.Control.v1").string();
      return config;
    };
    services.start_replacement_watcher = [this](std::shared_ptr<sh::Application> handle) {
      auto main = handle->window("main");
      record.push_back(std::string("watcher: bridge ") + (handle->state<ServiceBridge>() ? "registered" : "missing") +
                       ", main " + (main && *main->is_visible() ? "shown" : "hidden"));
    };
  }

  // Runs the hook as the shell runs it once the loop is ready.
  std::shared_ptr<sh::FakeApplication> start(Tray tray, bool started_minimized) {
    sh::AppConfig config;
    config.windows = {sh::WindowConfig{.label = "main",
                                       .url = "index.html",
                                       .width = 430,
                                       .height = 860,
                                       .min_width = 360.0,
                                       .min_height = 600.0,
                                       .visible = false,
                                       .decorations = false}};
    sh::AppBuilder builder;
    if (tray != Tray::absent) {
      trays = std::make_shared<RecordingTrayService>(record);
      if (tray == Tray::refused) trays->fail_next_create();
      builder.add_service(std::make_shared<sh::FakeMenuService>());
      if (tray == Tray::unshown) trays->set_initial_presence(sh::TrayPresence::not_shown);
      if (tray == Tray::pending) trays->set_initial_presence(sh::TrayPresence::pending);
      trays->during_create = during_tray_create;
      builder.add_service(trays);
    }
    builder.command_handler = ortavo_app::commands::make_invoke_handler({runtime.executor(), {}});
    setup::SetupInputs inputs{std::make_shared<ortavo_app::autostart::Autostart>(),
                              ortavo_app::settings::settings_store_load(std::nullopt), started_minimized,
                              ortavo::platform::process::fixed_environment({{"APPDATA", root().string()}}),
                              runtime.executor()};
    builder.setup = [inputs, this](sh::Application& app) { setup::setup_app(app, inputs, services); };
    auto app = sh::FakeApplication::create(std::move(config), std::move(builder));
    current = app;
    sh::Monitor monitor{"screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0};
    app->set_monitors({monitor});
    app->run({});
    return app;
  }

  ortavo_app::async_runtime::AsyncRuntime runtime{2, 1};
  std::vector<std::string> record;
  std::vector<std::uint8_t> png = std::vector<std::uint8_t>(64, 1);
  setup::SetupServices services;
  std::shared_ptr<RecordingTrayService> trays;
  std::function<void()> during_tray_create;
  std::weak_ptr<sh::FakeApplication> current;  // the application start() runs, for work during the hook
};

TEST_F(SetupHook, StartsEachPartInOrderAndRevealsTheWindowLast) {
  host_test::RecordingJournal journal(root() / "journal.log");
  auto app = start(Tray::present, false);

  EXPECT_EQ(record, (std::vector<std::string>{"agent probed", "agent started", "tray",
                                              "watcher: bridge registered, main hidden"}));
  auto main = app->fake_window("main");
  EXPECT_TRUE(main->state.visible);
  EXPECT_TRUE(main->state.focused);
  EXPECT_TRUE(main->state.web_view_visible);

  // The icon is ours alone to click: no menu opens on either button.
  auto icon = trays->icon("main");
  ASSERT_TRUE(icon);
  const sh::TrayIconOptions options = icon->state();
  EXPECT_EQ(trays->created.tooltip, "Ortavo");
  // Hosts list the icon by the product's id and name, not by the shell's key "main".
  EXPECT_EQ(trays->created.item_id, ortavo_app::context::application_identifier());
  EXPECT_EQ(trays->created.title, "Ortavo");
  EXPECT_FALSE(options.menu_on_left_click);
  EXPECT_FALSE(options.menu_on_right_click);
  ASSERT_TRUE(options.icon);
  EXPECT_EQ(options.icon->width, 32u);

  auto bridge = app->state<ServiceBridge>();
  ASSERT_TRUE(bridge);
  EXPECT_EQ(bridge->client()->config().client_version, "1.0.106");
  EXPECT_EQ(bridge->client()->config().pipe_path, (root() / "no-engine" / "OrtaVo.Control.v1").string());
  EXPECT_FALSE(std::filesystem::exists(root() / "journal.log")) << "nothing went wrong, so nothing is journaled";
}

TEST_F(SetupHook, WithoutATrayIconEverythingElseIsStillSetUp) {
  for (Tray tray : {Tray::unshown, Tray::refused, Tray::absent}) {
    record.clear();
    std::filesystem::remove(root() / "journal.log");
    host_test::RecordingJournal journal(root() / "journal.log");
    auto app = start(tray, false);

    const std::vector<std::string> expected_tray =
        tray != Tray::absent ? std::vector<std::string>{"tray"} : std::vector<std::string>{};
    std::vector<std::string> expected{"agent probed", "agent started"};
    expected.insert(expected.end(), expected_tray.begin(), expected_tray.end());
    expected.push_back("watcher: bridge registered, main hidden");
    EXPECT_EQ(record, expected);
    EXPECT_TRUE(app->state<ServiceBridge>());
    EXPECT_TRUE(app->fake_window("main")->state.visible);
    EXPECT_EQ(host_test::read_file(root() / "journal.log"), tray_unavailable_line);
  }
}

TEST_F(SetupHook, StartedMinimizedStaysHiddenOnlyWithATrayToComeBackFrom) {
  struct Case {
    Tray tray;
    bool minimized;
    bool visible, window_minimized, web_view_visible;
  };
  const Case cases[] = {
      {Tray::present, false, true, false, true},
      {Tray::present, true, false, false, false},
      {Tray::unshown, true, true, true, false},
      {Tray::refused, true, true, true, false},
      {Tray::absent, true, true, true, false},
      // Not known yet: hidden until the tray host answers.
      {Tray::pending, true, false, false, false},
      {Tray::pending, false, true, false, true},
  };
  for (const Case& c : cases) {
    auto app = start(c.tray, c.minimized);
    const auto& state = app->fake_window("main")->state;
    const std::string which =
        "tray case " + std::to_string(static_cast<int>(c.tray)) + (c.minimized ? ", started minimized" : "");
    EXPECT_EQ(state.visible, c.visible) << which;
    EXPECT_EQ(state.minimized, c.window_minimized) << which;
    EXPECT_EQ(state.web_view_visible, c.web_view_visible) << which;
  }
}

// The hook never waits for the tray host: its answer, when it comes after the hook, settles what depended on it.
TEST_F(SetupHook, ATrayHostsLateAnswerSettlesTheTraylessRules) {
  struct Case {
    bool minimized;
    sh::TrayPresence answer;
    bool visible, window_minimized, journaled;
    bool close_hides;  // closing the main window hides it (else it minimizes)
  };
  const Case cases[] = {
      {true, sh::TrayPresence::not_shown, true, true, true, false},
      {true, sh::TrayPresence::shown, false, false, false, true},
      {false, sh::TrayPresence::not_shown, true, false, true, false},
      {false, sh::TrayPresence::shown, true, false, false, true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(root() / "journal.log");
    host_test::RecordingJournal journal(root() / "journal.log");
    auto app = start(Tray::pending, c.minimized);
    const std::string which =
        std::string(c.minimized ? "minimized, " : "") + (c.answer == sh::TrayPresence::shown ? "shown" : "not shown");
    EXPECT_FALSE(std::filesystem::exists(root() / "journal.log")) << which << ": nothing known yet";
    const bool hides_before = ortavo_app::window::main_tray_exists(*app);
    EXPECT_FALSE(hides_before) << which << ": an icon nobody shows yet is no way back to a hidden window";

    trays->icon("main")->set_presence(c.answer);
    trays->icon("main")->set_presence(sh::TrayPresence::pending);
    trays->icon("main")->set_presence(c.answer);  // settled once: a later change repeats nothing
    const auto& state = app->fake_window("main")->state;
    EXPECT_EQ(state.visible, c.visible) << which;
    EXPECT_EQ(state.minimized, c.window_minimized) << which;
    EXPECT_FALSE(state.web_view_visible && c.minimized) << which;
    EXPECT_EQ(std::filesystem::exists(root() / "journal.log") ? host_test::read_file(root() / "journal.log") : "",
              c.journaled ? tray_unavailable_line : "")
        << which;

    auto* main = app->fake_window("main").get();
    main->state.minimized = false;
    main->state.visible = true;
    ortavo_app::window::hide_main_window(*app);
    EXPECT_EQ(!main->state.visible, c.close_hides) << which;
    EXPECT_EQ(main->state.minimized, !c.close_hides) << which;
  }
}

// A tray host that goes away (the panel holding the tray ends, the watcher leaves the bus) leaves a hidden main
// window with no way back: it comes back, and from then on a close minimizes it, until a host shows the icon again.
TEST_F(SetupHook, WhenTheTrayHostGoesAHiddenMainWindowComesBackAndClosesToTheTaskbar) {
  struct Case {
    std::string name;
    Tray tray;
    bool minimized;   // started minimized
    bool hide_first;  // the user closed the window to the tray before the host went
    bool visible_after;
  };
  const Case cases[] = {
      {"started minimized, host present", Tray::present, true, false, true},
      {"closed to the tray", Tray::present, false, true, true},
      {"open when the host goes", Tray::present, false, false, true},
      {"host came late, then went", Tray::pending, true, false, true},
  };
  for (const Case& c : cases) {
    auto app = start(c.tray, c.minimized);
    auto icon = trays->icon("main");
    if (c.tray == Tray::pending) icon->set_presence(sh::TrayPresence::shown);
    auto* main = app->fake_window("main").get();
    if (c.hide_first) ortavo_app::window::hide_main_window(*app);
    ASSERT_EQ(main->state.visible, !c.minimized && !c.hide_first) << c.name;
    main->state.focused = false;

    icon->set_presence(sh::TrayPresence::not_shown);
    EXPECT_EQ(main->state.visible, c.visible_after) << c.name;
    EXPECT_TRUE(main->state.web_view_visible) << c.name;
    EXPECT_EQ(main->state.focused, c.minimized || c.hide_first) << c.name << ": only a hidden window is brought up";
    EXPECT_FALSE(ortavo_app::window::main_tray_exists(*app)) << c.name;
    ortavo_app::window::hide_main_window(*app);
    EXPECT_TRUE(main->state.visible && main->state.minimized) << c.name << ": a close minimizes without a tray";

    // A host that shows the icon again takes the window back to the tray.
    main->state.minimized = false;
    icon->set_presence(sh::TrayPresence::shown);
    ortavo_app::window::hide_main_window(*app);
    EXPECT_FALSE(main->state.visible) << c.name;
    EXPECT_FALSE(main->state.minimized) << c.name;
  }
}

// A page command that reaches the shell while the hook still runs (as a nested loop inside it would let one in)
// is answered once the hook has registered the bridge, not refused for want of it; with or without a tray host.
TEST_F(SetupHook, PageCommandsDuringTheHookMeetTheBridgeItRegisters) {
  for (Tray tray : {Tray::present, Tray::unshown}) {
    std::vector<std::shared_ptr<sh::FakeAnswers>> answers;
    during_tray_create = [&] {
      auto app = current.lock();
      auto channel = app->make_channel("main");
      answers.push_back(
          app->invoke("main", "subscribe_events", ortavo::json::Value{{"onEvent", {{"__channel", channel->id()}}}}));
      answers.push_back(app->invoke("main", "service_link"));
    };
    auto app = start(tray, false);
    ASSERT_EQ(answers.size(), 2u);
    for (const auto& answer : answers) {
      ASSERT_EQ(answer->count(), 1u);
      const auto* resolved = std::get_if<sh::Resolved>(&answer->outcomes[0]);
      EXPECT_TRUE(resolved) << std::get<sh::Rejected>(answer->outcomes[0]).error;
    }
    // The link task may already be trying the missing engine: the state is one of the link's, not a refusal.
    const auto& link = std::get<sh::Resolved>(answers[1]->outcomes[0]).value;
    EXPECT_TRUE(link == "disconnected" || link == "connecting") << link.dump();
  }
}

TEST_F(SetupHook, StartsANoticeAgentUnlessAnotherProcessHoldsItsLock) {
  services.notice_agent_running = nullptr;  // the real probe of the lock file
  const auto environment = ortavo::platform::process::fixed_environment({{"APPDATA", root().string()}});
  const auto lock_path = root() / "OrtaVo" / "notice-agent.lock";

  start(Tray::present, false);
  EXPECT_EQ(std::ranges::count(record, "agent started"), 1) << "no lock file";
  EXPECT_FALSE(std::filesystem::exists(lock_path)) << "the probe never creates the file";

  {
    auto held = ortavo_app::app_data::app_data_lock(environment, "notice-agent.lock");
    ASSERT_TRUE(held);
    EXPECT_TRUE(setup::notice_agent_running(environment));
    record.clear();
    start(Tray::present, false);
    EXPECT_EQ(std::ranges::count(record, "agent started"), 0) << "an agent holds the lock";
  }

  EXPECT_TRUE(std::filesystem::exists(lock_path));
  EXPECT_FALSE(setup::notice_agent_running(environment)) << "a lock file left behind";
  record.clear();
  start(Tray::present, false);
  EXPECT_EQ(std::ranges::count(record, "agent started"), 1);

  EXPECT_FALSE(setup::notice_agent_running(ortavo::platform::process::fixed_environment({{"APPDATA", ""}})));
}

TEST_F(SetupHook, ATrayImageTheTrayCannotShowLeavesTheIconWithoutOne) {
  services.decode_tray_image = [](std::span<const std::uint8_t>) -> std::optional<sh::TrayImage> {
    return sh::TrayImage{32, 32, std::vector<std::uint8_t>(10, 0)};
  };
  start(Tray::present, false);
  ASSERT_TRUE(trays->icon("main"));
  EXPECT_FALSE(trays->icon("main")->state().icon);
}

}  // namespace
