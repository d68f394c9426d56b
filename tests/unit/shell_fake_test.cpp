// The fake shell that host tests run on: it must record in order, fail on demand, and keep the real shell's
// rules for close requests, exit requests and answers.
#include <gtest/gtest.h>

#include "shell/fake_shell.hpp"

using namespace ortavo::shell;
using nlohmann::json;

TEST(ShellFake, RecordsOperationsInOrderAndFailsOnDemand) {
  auto app = FakeApplication::create();
  auto built = app->build_window(WindowConfig{.label = "main", .width = 430, .height = 860, .visible = false});
  ASSERT_TRUE(built);
  auto window = app->fake_window("main");
  window->state.outer_size = {432, 862};  // a 2-pixel frame

  EXPECT_TRUE(window->show());
  EXPECT_TRUE(window->set_size({450, 750}));
  EXPECT_EQ(window->outer_size().value(), (PhysicalSize{452, 752}));
  EXPECT_TRUE(window->set_min_size(std::nullopt));
  window->state.scale_factor = 1.25;
  window->state.outer_position = {-250, 100};
  EXPECT_EQ(window->logical_inner_size().value(), (LogicalSize{360, 600}));
  EXPECT_EQ(window->logical_outer_position().value(), (LogicalPosition{-200, 80}));

  app->fail("main.hide", "refused", 1);
  EXPECT_EQ(window->hide().error().text, "refused");
  EXPECT_TRUE(window->hide());  // only once
  app->fail("main.is_minimized");
  EXPECT_FALSE(window->is_minimized());
  app->fail("build_window", "no display");
  EXPECT_EQ(app->build_window(WindowConfig{.label = "x"}).error().text, "no display");

  EXPECT_EQ(app->log(), (std::vector<std::string>{"build_window main", "main.show", "main.set_size 450x750",
                                                  "main.outer_size", "main.set_min_size none", "main.inner_size",
                                                  "main.scale_factor", "main.outer_position", "main.scale_factor",
                                                  "main.hide", "main.hide", "main.is_minimized", "build_window x"}));
  EXPECT_FALSE(window->state.visible);
}

TEST(ShellFake, CloseRequestsArePreventableAndDestroyedWindowsAreGone) {
  std::vector<std::string> seen;
  AppBuilder builder;
  builder.window_event_handler = [&](Window& w, const WindowEvent& e) {
    if (e.kind == WindowEventKind::close_requested && w.label() == "main") e.prevent_close();
    if (e.kind == WindowEventKind::destroyed) seen.push_back("destroyed " + w.label());
  };
  auto app = FakeApplication::create({}, std::move(builder));
  (void)app->build_window(WindowConfig{.label = "main"});
  (void)app->build_window(WindowConfig{.label = "support-1"});
  auto support = app->window("support-1");
  bool listener_saw_destroy = false;
  support->on_event([&](const WindowEvent& e) { listener_saw_destroy |= e.kind == WindowEventKind::destroyed; });

  EXPECT_TRUE(app->send_window_event("main", {.kind = WindowEventKind::close_requested}).close_prevented);
  EXPECT_TRUE(support->close());
  EXPECT_EQ(app->window_labels(), (std::vector<std::string>{"main"}));
  EXPECT_TRUE(listener_saw_destroy);
  EXPECT_EQ(seen, (std::vector<std::string>{"destroyed support-1"}));
  EXPECT_EQ(support->show().error().text, window_gone_text);  // a kept handle outlives its window safely
}

TEST(ShellFake, ExitRequestsWithoutACodeCanBeRefused) {
  std::vector<std::string> events;
  auto app = FakeApplication::create();
  RunEventHandler handler = [&](Application&, const RunEvent& e) {
    if (e.kind == RunEventKind::exit_requested) {
      events.push_back(e.exit_request->code ? "request " + std::to_string(*e.exit_request->code) : "request");
      e.exit_request->prevent();
    }
    if (e.kind == RunEventKind::exit) events.push_back("exit " + std::to_string(e.exit_code));
  };
  EXPECT_EQ(app->run(handler), 0);
  EXPECT_TRUE(app->request_exit());
  EXPECT_EQ(app->exit_code(), std::nullopt);  // refused: still running
  EXPECT_TRUE(app->exit(0));                  // a code cannot be refused
  EXPECT_EQ(app->exit_code(), 0);
  EXPECT_FALSE(app->exit(0));  // the loop has ended
  EXPECT_EQ(events, (std::vector<std::string>{"request", "request 0", "exit 0"}));
}

TEST(ShellFake, RunStartsServicesWindowsAndSetupInOrder) {
  struct Probe : Service {
    std::vector<std::string>* order;
    explicit Probe(std::vector<std::string>* o) : order(o) {}
    std::string_view name() const override { return "probe"; }
    Result<void> start(Application&) override {
      order->push_back("service");
      return {};
    }
  };
  std::vector<std::string> order;
  AppConfig config;
  config.windows.push_back(WindowConfig{.label = "main", .visible = false});
  AppBuilder builder;
  builder.add_service(std::make_shared<Probe>(&order));
  builder.setup = [&](Application& app) {
    order.push_back(app.window("main") ? "setup with main" : "setup without main");
    EXPECT_TRUE(app.service<Probe>());
  };
  auto app = FakeApplication::create(config, std::move(builder));
  app->run({});
  EXPECT_EQ(order, (std::vector<std::string>{"service", "setup with main"}));
  EXPECT_FALSE(app->fake_window("main")->state.visible);
}

TEST(ShellFake, EventsReachHostListenersAndChannelsReportFailure) {
  auto app = FakeApplication::create();
  std::vector<json> heard;
  auto id = app->listen("service-link", [&](const json& p) { heard.push_back(p); });
  EXPECT_TRUE(app->emit("service-link", "ready"));
  app->unlisten(id);
  EXPECT_TRUE(app->emit("service-link", "disconnected"));
  EXPECT_EQ(heard, (std::vector<json>{"ready"}));

  auto channel = app->make_channel("main");
  EXPECT_TRUE(channel->send({{"seq", 1}}));
  channel->set_failing(true);
  EXPECT_FALSE(channel->send({{"seq", 2}}));
  EXPECT_EQ(channel->messages().size(), 1u);
}

TEST(ShellFake, AHandlerThatKeepsTheInvocationAnswersLaterOnce) {
  std::vector<Invocation> kept;
  AppBuilder builder;
  builder.command_handler = [&](Invocation& inv) {
    kept.push_back(std::move(inv));
    return true;
  };
  auto app = FakeApplication::create({}, std::move(builder));
  auto answered = app->invoke("main", "ipc_call", json{{"op", "start"}});
  auto dropped = app->invoke("main", "ipc_call", json{{"op", "stop"}});
  EXPECT_EQ(answered->count(), 0u);
  kept[0].resolve(json{{"ok", true}});
  kept.clear();  // the second is dropped unanswered: it must still reject once
  EXPECT_EQ(answered->count(), 1u);
  ASSERT_EQ(dropped->count(), 1u);
  EXPECT_EQ(std::get<Rejected>(dropped->last()).error, dropped_answer_text);
}

TEST(ShellFake, ARefusalInWordsRejectsWithThePlainTextAsAJsonString) {
  const struct {
    std::string text;
    std::string rejected;
  } cases[] = {
      {"this command belongs to the tray panel", R"("this command belongs to the tray panel")"},
      {"", R"("")"},
  };
  for (const auto& c : cases) {
    AppBuilder builder;
    builder.command_handler = [&](Invocation& inv) {
      inv.reject_text(c.text);
      return true;
    };
    auto app = FakeApplication::create({}, std::move(builder));
    auto answer = app->invoke("main", "tray_panel_get_model");
    ASSERT_EQ(answer->count(), 1u) << c.text;
    EXPECT_EQ(std::get<Rejected>(answer->last()).error.dump(), c.rejected) << c.text;
  }
}

// A page call that reaches the shell while the set-up hook still runs (a nested loop inside the hook lets it
// in) waits for the hook's end, so it finds what the hook registers; calls keep their order.
TEST(ShellFake, PageCallsDuringTheSetupHookWaitForItsEnd) {
  struct Bridge {};
  std::vector<std::string> order;
  std::shared_ptr<FakeAnswers> early, second;
  AppBuilder builder;
  builder.command_handler = [&](Invocation& inv) {
    order.push_back(inv.command() + (inv.app().state<Bridge>() ? " with bridge" : " without bridge"));
    inv.resolve(nullptr);
    return true;
  };
  std::shared_ptr<FakeApplication> app;
  builder.setup = [&](Application& setup_app) {
    early = app->invoke("main", "subscribe_events");
    second = app->invoke("main", "service_link");
    order.push_back("bridge registered");
    setup_app.manage(std::make_shared<Bridge>());
  };
  app = FakeApplication::create({}, std::move(builder));
  app->run({});
  EXPECT_EQ(order, (std::vector<std::string>{"bridge registered", "subscribe_events with bridge",
                                             "service_link with bridge"}));
  EXPECT_EQ(early->count(), 1u);
  EXPECT_EQ(second->count(), 1u);

  auto later = app->invoke("main", "settings_get");
  EXPECT_EQ(later->count(), 1u) << "after the hook a call is answered at once";
}
