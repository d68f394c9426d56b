// The quit path with each tunnel state, the exit's system-proxy restore (the forced exit's too), and the
// window-event and second-instance handlers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "app_data.hpp"
#include "deeplink.hpp"
#include "window_events.hpp"
#include "window_fixtures.hpp"
#include "window_quit.hpp"

namespace {

using namespace window_test;
namespace window = ortavo_app::window;

constexpr const char* quit_requested = R"(emit quit-requested {"tunnelUp":true})";

class QuitPath : public host_test::TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    journal.emplace(root() / "ui-journal.log");
  }
  std::string journal_text() { return host_test::read_file(root() / "ui-journal.log"); }
  std::string quit_line(bool tunnel_up) {
    return std::string(host_test::fixed_time) + " quit tunnel_up=" + (tunnel_up ? "true" : "false") + "\r\n";
  }

  std::optional<host_test::RecordingJournal> journal;
};

TEST_F(QuitPath, ActiveTunnelAsksTheInterfaceAndOnlyTheConfirmationEnds) {
  for (const char* state : {"connecting", "connected", "reconnecting", "preparing"}) {
    FakeHost host;
    host.register_bridge().bridge->store_tunnel_state(state);

    EXPECT_EQ(resolution(host.app->invoke("main", "quit_request")), "null") << state;
    EXPECT_FALSE(host.app->exit_code()) << state;
    EXPECT_TRUE(logged(host.app->log(), quit_requested)) << state;
    EXPECT_TRUE(host.main().state.visible && host.main().state.focused) << state;

    // The host keeps no record of the open question: asking again sends the event again.
    host.app->clear_log();
    window::request_quit(*host.app);
    EXPECT_TRUE(logged(host.app->log(), quit_requested)) << state;
    EXPECT_FALSE(host.app->exit_code()) << state;

    EXPECT_EQ(resolution(host.app->invoke("main", "quit_confirmed")), "null") << state;
    EXPECT_EQ(host.app->exit_code(), 0) << state;
  }
  std::string expected;
  for (int i = 0; i < 4; ++i) expected += quit_line(true);
  EXPECT_EQ(journal_text(), expected);
}

TEST_F(QuitPath, InactiveOrUnknownTunnelQuitsAtOnce) {
  const std::optional<std::string> states[] = {std::nullopt, "disconnected", "Connected", "CONNECTING", "stopping",
                                               "",           "connected "};
  for (const auto& state : states) {
    FakeHost host;
    auto& bridge = host.register_bridge();
    if (state) bridge.bridge->store_tunnel_state(*state);
    window::request_quit(*host.app);
    EXPECT_EQ(host.app->exit_code(), 0) << state.value_or("none");
    EXPECT_FALSE(logged(host.app->log(), quit_requested)) << state.value_or("none");
  }
  // Before the set-up hook has registered the bridge the tunnel counts as down.
  FakeHost early;
  window::request_quit(*early.app);
  EXPECT_EQ(early.app->exit_code(), 0);
  std::string expected;
  for (int i = 0; i < 8; ++i) expected += quit_line(false);
  EXPECT_EQ(journal_text(), expected);
}

TEST_F(QuitPath, ConfirmedQuitRecordsTheTunnelAsItIsThen) {
  FakeHost host;
  EXPECT_EQ(resolution(host.app->invoke("main", "quit_confirmed")), "null");
  EXPECT_EQ(host.app->exit_code(), 0);
  EXPECT_EQ(journal_text(), quit_line(false));
}

TEST_F(QuitPath, AStopSignalQuitsAtOnceAndIsJournaledAsEveryQuit) {
  // The session's end or a plain kill: no question to the interface, whatever the tunnel does.
  for (const char* state : {"disconnected", "connected"}) {
    FakeHost host;
    auto& bridge = host.register_bridge();
    bridge.bridge->store_tunnel_state(state);
    host.app->stop_signal();
    EXPECT_EQ(host.app->exit_code(), 0) << state;
    EXPECT_FALSE(logged(host.app->log(), quit_requested)) << state;
    EXPECT_TRUE(bridge.manager->shutting_down.load()) << state;
  }
  EXPECT_EQ(journal_text(), quit_line(false) + quit_line(true));
}

TEST_F(QuitPath, ExitRestoresTheSystemProxyAndOnlyACodedRequestEndsTheLoop) {
  FakeHost host;
  auto& bridge = host.register_bridge();
  // The shell's own request (the last window went away) has no code: refused, the client stays in the tray.
  EXPECT_TRUE(host.app->request_exit().has_value());
  EXPECT_FALSE(host.app->exit_code());
  EXPECT_FALSE(bridge.manager->shutting_down.load());

  window::quit_now(*host.app, false, [](int) { ADD_FAILURE() << "the loop took the exit"; });
  EXPECT_EQ(host.app->exit_code(), 0);
  EXPECT_TRUE(bridge.manager->shutting_down.load());
  EXPECT_EQ(bridge.wake->sends(), 1u);
}

TEST_F(QuitPath, ForcedExitRestoresTheSystemProxyBeforeTheProcessEnds) {
  FakeHost host({.windows = {main_config(), window_config("support-1", 400, 600)}});
  auto& bridge = host.register_bridge();
  host.app->fail("exit", std::string(shell::loop_unavailable_text));

  std::optional<int> ended;
  window::quit_now(*host.app, true, [&](int code) {
    // By the time the process ends, the proxy is handed back and the shell has let go of its windows.
    EXPECT_TRUE(bridge.manager->shutting_down.load());
    EXPECT_EQ(bridge.wake->sends(), 1u);
    EXPECT_TRUE(host.app->window_labels().empty());
    ended = code;
  });
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(journal_text(), quit_line(true));
  // The released windows ended their engine-event subscriptions on the way.
  EXPECT_EQ(bridge.queued().size(), 2u);
}

TEST_F(QuitPath, ForcedExitWithoutABridgeStillEnds) {
  FakeHost host;
  host.app->fail("exit");
  std::optional<int> ended;
  window::request_quit(*host.app, [&](int code) { ended = code; });
  EXPECT_EQ(ended, 0);
}

TEST(WindowEvents, ClosingMainHidesItAndOtherWindowsClose) {
  for (bool tray : {true, false}) {
    FakeHost host({.tray = tray, .windows = {main_config(), window_config("support-1", 400, 600)}});
    host.main().state.visible = true;
    auto event = host.app->send_window_event("main", {.kind = shell::WindowEventKind::close_requested});
    EXPECT_TRUE(event.close_prevented);
    ASSERT_NE(host.app->fake_window("main"), nullptr);
    EXPECT_EQ(host.main().state.visible, !tray);
    EXPECT_EQ(host.main().state.minimized, !tray);
    EXPECT_FALSE(host.main().state.web_view_visible);

    event = host.app->send_window_event("support-1", {.kind = shell::WindowEventKind::close_requested});
    EXPECT_FALSE(event.close_prevented);
    EXPECT_EQ(host.app->fake_window("support-1"), nullptr);
  }
}

TEST(WindowEvents, DestroyedWindowEndsItsSubscriptionAndForgetsItsLoweredMinimum) {
  FakeHost host({.windows = {main_config(), window_config("support-1", 400, 600)}});
  auto& bridge = host.register_bridge();
  ASSERT_TRUE(window::window_state(*host.app)->shrunk_min_size_update("support-1", true));

  ASSERT_TRUE(host.window("support-1").destroy().has_value());
  auto queued = bridge.queued();
  ASSERT_EQ(queued.size(), 1u);
  const auto* unsubscribe = std::get_if<ipc::subscription::Unsubscribe>(&queued[0]);
  ASSERT_NE(unsubscribe, nullptr);
  EXPECT_EQ(unsubscribe->label, "support-1");
  EXPECT_TRUE(window::window_state(*host.app)->shrunk_min_size_labels().empty());
}

TEST(WindowEvents, ResizeHidesTheWebViewOfAnInvisibleOrMinimizedWindow) {
  struct Case {
    const char* name;
    bool visible, minimized;
    std::vector<const char*> failing;
    bool web_view_shown;
  };
  const Case cases[] = {
      {"shown", true, false, {}, true},
      {"hidden", false, false, {}, false},
      {"minimized", true, true, {}, false},
      {"visibility unknown, minimized", true, true, {"main.is_visible"}, false},
      {"visibility unknown, not minimized", false, false, {"main.is_visible"}, true},
      {"nothing known", false, true, {"main.is_visible", "main.is_minimized"}, true},
  };
  for (const auto& c : cases) {
    FakeHost host;
    auto& main = host.main();
    main.state.visible = c.visible;
    main.state.minimized = c.minimized;
    main.state.web_view_visible = !c.web_view_shown;
    for (const char* key : c.failing) host.app->fail(key);
    host.app->send_window_event("main", {.kind = shell::WindowEventKind::resized, .size = {400, 700}});
    EXPECT_EQ(main.state.web_view_visible, c.web_view_shown) << c.name;
  }
}

class ForegroundLock : public host_test::TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    const char* previous = std::getenv("APPDATA");
    if (previous) previous_ = previous;
    ::setenv("APPDATA", root().c_str(), 1);
  }
  void TearDown() override {
    host.app->send_window_event("main", {.kind = shell::WindowEventKind::focused, .focused = false});
    if (previous_)
      ::setenv("APPDATA", previous_->c_str(), 1);
    else
      ::unsetenv("APPDATA");
    TempFolder::TearDown();
  }
  void focus(std::string_view label, bool gained) {
    host.app->send_window_event(label, {.kind = shell::WindowEventKind::focused, .focused = gained});
  }
  // Whether someone else could take the lock now.
  bool lock_free() { return ortavo_app::app_data::app_data_lock(window::foreground_lock_name).has_value(); }

  FakeHost host{{.windows = {main_config(), window_config("tray-panel", 360, 420)}}};
  std::optional<std::string> previous_;
};

TEST_F(ForegroundLock, HeldExactlyWhileMainHasTheFocus) {
  focus("main", true);
  EXPECT_TRUE(std::filesystem::exists(root() / "OrtaVo" / "notice-foreground.lock"));
  EXPECT_TRUE(window::window_state(*host.app)->foreground_lock_held());
  EXPECT_FALSE(lock_free());
  focus("main", true);  // a repeated gain keeps the one handle
  EXPECT_TRUE(window::window_state(*host.app)->foreground_lock_held());

  // Another window of the process takes the focus: main loses it.
  focus("tray-panel", true);
  EXPECT_TRUE(window::window_state(*host.app)->foreground_lock_held());
  focus("main", false);
  EXPECT_FALSE(window::window_state(*host.app)->foreground_lock_held());
  EXPECT_TRUE(lock_free());
}

TEST_F(ForegroundLock, ALockHeldElsewhereIsTriedAgainAtTheNextFocus) {
  {
    auto elsewhere = ortavo_app::app_data::app_data_lock(window::foreground_lock_name);
    ASSERT_TRUE(elsewhere.has_value());
    focus("main", true);
    EXPECT_FALSE(window::window_state(*host.app)->foreground_lock_held());
  }
  focus("main", false);
  focus("main", true);
  EXPECT_TRUE(window::window_state(*host.app)->foreground_lock_held());
}

TEST(SecondInstance, StoresTheFirstDeepLinkAndRevealsUnlessMinimized) {
  const std::string link = "ortavo://split-set/2/abc_DEF-1";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> stored;
    bool revealed;
  };
  const Case cases[] = {
      {"no arguments", {"/opt/ortavo/ortavo"}, std::nullopt, true},
      {"minimized with a link", {"/opt/ortavo/ortavo", "--minimized", link}, link, false},
      {"first link wins", {"/opt/ortavo/ortavo", link, "ortavo://split-set/9/later"}, link, true},
      {"near-miss switch reveals", {"/opt/ortavo/ortavo", "--minimized=1", "-minimized"}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    FakeHost host;
    auto box = std::make_shared<ortavo_app::deeplink::DeepLinkBox>();
    ASSERT_TRUE(host.app->manage(box));
    box->set("ortavo://split-set/1/pending");
    window::on_second_instance(*host.app, c.args, "/home/user");
    EXPECT_EQ(box->take(), c.stored ? c.stored : std::optional<std::string>("ortavo://split-set/1/pending")) << c.name;
    EXPECT_EQ(host.main().state.visible, c.revealed) << c.name;
  }
}

}  // namespace
