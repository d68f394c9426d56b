// The service-link task, fed by hand: the client's reports and the windows'
// subscriptions go in, host events, per-window streams, the bridge's kept
// state, wakes and journal records come out.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "ipc/bridge.hpp"
#include "ipc/service_link.hpp"
#include "shell/fake_shell.hpp"
#include "tests/support/fixed_clock.hpp"
#include "trace.hpp"
#include "tray/tray.hpp"

namespace {

namespace client = ortavo::ipc;
namespace json = ortavo::json;
namespace shell = ortavo::shell;
namespace ipc = ortavo_app::ipc;
namespace trace = ortavo_app::trace;
using namespace std::chrono_literals;

// Journal events as "kind key=value ...".
class JournalRecords final : public trace::Layer {
 public:
  void on_event(const trace::Event& event) override {
    if (event.target != "ortavo::journal") return;
    std::string line;
    for (const auto& field : event.fields) {
      std::string value = std::visit(
          [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string_view>)
              return std::string(v);
            else if constexpr (std::is_same_v<V, trace::Diagnostic>)
              return v.text;
            else if constexpr (std::is_same_v<V, bool>)
              return v ? "true" : "false";
            else
              return std::to_string(v);
          },
          field.value);
      line += line.empty() ? value : " " + std::string(field.name) + "=" + value;
    }
    lines.push_back(line);
  }
  std::vector<std::string> lines;
};

client::ClientEvent hello_report(json::Value snapshot, std::uint64_t seq = 4) {
  client::HelloAnswer hello;
  hello.contract_version = 1;
  hello.role = {client::ServiceRole::Kind::Admin, ""};
  hello.service_version = "2.0.1";
  hello.service_os = "linux";
  hello.snapshot = std::move(snapshot);
  hello.snapshot_seq = seq;
  return client::client_event::Hello{std::move(hello)};
}

client::ClientEvent engine_event(json::Value object) {
  client::ServiceEvent event;
  event.name = object.value("event", "");
  event.seq = object.value("seq", std::uint64_t{0});
  event.object = std::move(object);
  return client::client_event::Event{std::move(event)};
}

client::ClientEvent deployment(const char* server, std::uint64_t revision, const char* operation = "install") {
  return engine_event(
      {{"event", "ownServerDeployment"},
       {"seq", 9},
       {"ownServerDeployment",
        {{"serverId", server}, {"operation", operation}, {"state", "running"}, {"revision", revision}}}});
}

class ServiceLink : public ::testing::Test {
 protected:
  ServiceLink() {
    registry_->add_layer(journal_);
    auto [subscription_sender, subscription_receiver] =
        ortavo::async::make_unbounded_channel<ipc::SubscriptionCommand>();
    auto [event_sender, event_receiver] = ortavo::async::make_channel<client::ClientEvent>(512);
    events_.emplace(std::move(event_sender));
    bridge_ = std::make_shared<ipc::ServiceBridge>(
        std::make_shared<client::ServiceClient>(client::default_client_config()), client::LinkTaskHandle(),
        std::move(subscription_sender),
        std::make_shared<ortavo_app::system_proxy::SystemProxyManager>(std::nullopt, wake_));
    ipc::ServiceLinkOptions options{test_support::fixed_clock()};
    done_ = asio::co_spawn(io_,
                           ipc::service_link_task(app_, bridge_, std::move(event_receiver),
                                                  std::move(subscription_receiver), std::move(options)),
                           asio::use_future);
  }

  // Runs the task until it has nothing more to do.
  void settle() {
    do io_.restart();
    while (io_.poll() > 0);
  }

  void report(client::ClientEvent event) {
    ASSERT_TRUE(events_->try_send(std::move(event)));
    settle();
  }

  std::shared_ptr<shell::FakeChannel> subscribe(const std::string& label) {
    auto channel = app_->make_channel(label);
    bridge_->send_subscription(ipc::subscription::Subscribe{label, channel});
    settle();
    return channel;
  }

  static std::vector<std::string> written(const std::shared_ptr<shell::FakeChannel>& channel) {
    std::vector<std::string> out;
    for (const auto& message : channel->messages()) out.push_back(json::write(message));
    return out;
  }

  std::vector<std::string> emits() {
    std::vector<std::string> out;
    for (auto& entry : app_->log())
      if (entry.starts_with("emit")) out.push_back(entry);
    return out;
  }

  std::shared_ptr<shell::FakeApplication> app_ = shell::FakeApplication::create();
  std::shared_ptr<JournalRecords> journal_ = std::make_shared<JournalRecords>();
  std::shared_ptr<trace::Registry> registry_ = std::make_shared<trace::Registry>();
  trace::ScopedDefault scope_{registry_};
  std::shared_ptr<ortavo_app::system_proxy::WakeSignal> wake_ =
      std::make_shared<ortavo_app::system_proxy::WakeSignal>();
  asio::io_context io_;
  std::optional<ortavo::async::Sender<client::ClientEvent>> events_;
  std::shared_ptr<ipc::ServiceBridge> bridge_;
  std::future<void> done_;
};

const char* const synthetic =
    R"({"at":"2025-03-01T09:15:42.1234567Z","event":"snapshot","resync":false,"seq":4,"snapshot":{"seq":4,"tunnel":{"state":"connected"}},"version":1})";

TEST_F(ServiceLink, HelloAnnouncesTheLinkThenSendsTheSyntheticSnapshot) {
  auto tray = std::make_shared<ortavo_app::tray::TrayState>();
  app_->manage(tray);
  auto main = subscribe("main");
  EXPECT_TRUE(main->messages().empty()) << "nothing before the first hello";
  // The host events go out before the snapshot reaches the subscriber.
  std::vector<std::size_t> seen_at_emit;
  app_->listen("service-hello", [&](const nlohmann::json&) { seen_at_emit.push_back(main->messages().size()); });

  report(hello_report({{"seq", 4}, {"tunnel", {{"state", "connected"}}}}));

  EXPECT_EQ(
      emits(),
      (std::vector<std::string>{
          R"(emit service-link "ready")",
          R"(emit service-hello {"contractVersion":1,"serviceVersion":"2.0.1","serviceOs":"linux","role":"admin","seq":4})",
      }));
  EXPECT_EQ(seen_at_emit, (std::vector<std::size_t>{0}));
  EXPECT_EQ(written(main), (std::vector<std::string>{synthetic}));
  EXPECT_EQ(ipc::serialize_service_hello(*bridge_->service_info()),
            R"({"contractVersion":1,"serviceVersion":"2.0.1","serviceOs":"linux","role":"admin","seq":4})");
  EXPECT_EQ(bridge_->tunnel_state(), "connected");
  EXPECT_EQ(tray->icon(), ortavo_app::tray::TrayIconState::protected_);
  EXPECT_EQ(journal_->lines, (std::vector<std::string>{"service_link link=ready"}));
  EXPECT_TRUE(wake_->take_changed());
}

TEST_F(ServiceLink, ANewSubscriberGetsTheNewestSnapshotFirstThenTheStreamInOrder) {
  report(hello_report({{"seq", 4}, {"tunnel", {{"state", "connected"}}}}));
  auto main = subscribe("main");
  EXPECT_EQ(written(main), (std::vector<std::string>{synthetic}));

  // The engine's own snapshot replaces the cached one even with nobody else listening.
  const json::Value newer = {{"event", "snapshot"}, {"seq", 6}, {"snapshot", {{"tunnel", {{"state", "stopping"}}}}}};
  report(engine_event(newer));
  // Queued together: the subscription is handled before the waiting events.
  ASSERT_TRUE(events_->try_send(engine_event({{"event", "traffic"}, {"seq", 7}, {"zeta", 1}, {"alpha", 2}})));
  auto panel = app_->make_channel("support-1");
  bridge_->send_subscription(ipc::subscription::Subscribe{"support-1", panel});
  settle();
  report(engine_event({{"event", "notice"}, {"seq", 8}}));

  const std::string traffic = R"({"alpha":2,"event":"traffic","seq":7,"zeta":1})";
  const std::string notice = R"({"event":"notice","seq":8})";
  EXPECT_EQ(written(main), (std::vector<std::string>{synthetic, json::write(newer), traffic, notice}));
  EXPECT_EQ(written(panel), (std::vector<std::string>{json::write(newer), traffic, notice}));
  EXPECT_EQ(bridge_->tunnel_state(), "stopping");
}

TEST_F(ServiceLink, ALabelHoldsOneSubscriberAndFailedChannelsAreDropped) {
  auto first = subscribe("main");
  auto second = subscribe("main");
  auto failing_a = subscribe("support-a");
  auto failing_b = subscribe("support-b");
  auto healthy = subscribe("support-c");
  failing_a->set_failing(true);
  failing_b->set_failing(true);

  report(engine_event({{"event", "e"}, {"seq", 1}}));
  report(engine_event({{"event", "e"}, {"seq", 2}}));
  bridge_->send_subscription(ipc::subscription::Unsubscribe{"support-c"});
  settle();
  report(engine_event({{"event", "e"}, {"seq", 3}}));

  EXPECT_TRUE(first->messages().empty());
  EXPECT_EQ(second->messages().size(), 3u);
  EXPECT_EQ(healthy->messages().size(), 2u);
  // One record for the broadcast that dropped both, none afterwards.
  EXPECT_EQ(journal_->lines, (std::vector<std::string>{"event_drop count=2"}));

  // A subscriber that cannot take the cached snapshot is not kept.
  report(hello_report({{"seq", 4}}));
  journal_->lines.clear();
  auto broken = app_->make_channel("support-d");
  broken->set_failing(true);
  bridge_->send_subscription(ipc::subscription::Subscribe{"support-d", broken});
  settle();
  broken->set_failing(false);
  report(engine_event({{"event", "e"}, {"seq", 5}}));
  EXPECT_TRUE(broken->messages().empty());
  EXPECT_EQ(journal_->lines, (std::vector<std::string>{"event_drop count=1"}));
}

TEST_F(ServiceLink, ALaggingPageHoldsBackTheRelayUntilItCatchesUp) {
  auto main = subscribe("main");
  auto support = subscribe("support-1");
  main->set_full(true);
  report(engine_event({{"event", "e"}, {"seq", 1}}));
  // The event that found the page behind is sent; the relay then takes nothing more, for any window, so the
  // client's channel fills instead of a queue in the host.
  ASSERT_TRUE(events_->try_send(engine_event({{"event", "e"}, {"seq", 2}})));
  ASSERT_TRUE(events_->try_send(engine_event({{"event", "e"}, {"seq", 3}})));
  settle();
  const std::vector<std::string> first{R"({"event":"e","seq":1})"};
  EXPECT_EQ(written(main), first);
  EXPECT_EQ(written(support), first);
  EXPECT_EQ(main->room_waiters(), 1u);

  // The page catches up: the stream goes on where it stopped, whole and in order, to every window.
  main->set_full(false);
  settle();
  const std::vector<std::string> all{R"({"event":"e","seq":1})", R"({"event":"e","seq":2})",
                                     R"({"event":"e","seq":3})"};
  EXPECT_EQ(written(main), all);
  EXPECT_EQ(written(support), all);
  EXPECT_TRUE(journal_->lines.empty()) << "nothing dropped";
}

TEST_F(ServiceLink, RepeatedDeploymentProgressIsDropped) {
  auto main = subscribe("main");
  struct Step {
    client::ClientEvent event;
    bool relayed;
  };
  std::vector<Step> steps;
  steps.push_back({deployment("a", 1), true});
  steps.push_back({deployment("a", 1), false});
  steps.push_back({deployment("a", 1, "erase"), true});
  steps.push_back({deployment("b", 1, "erase"), true});
  steps.push_back({deployment("a", 1, "erase"), true});  // one cache for all servers
  // Without a usable revision: passed on, the cache left as it was.
  steps.push_back(
      {engine_event({{"event", "ownServerDeployment"},
                     {"ownServerDeployment", {{"serverId", "a"}, {"operation", "erase"}, {"state", "running"}}}}),
       true});
  steps.push_back(
      {engine_event({{"event", "ownServerDeployment"},
                     {"ownServerDeployment",
                      {{"serverId", "a"}, {"operation", "erase"}, {"state", "running"}, {"revision", -1}}}}),
       true});
  steps.push_back({deployment("a", 1, "erase"), false});
  steps.push_back({hello_report(json::Value::object()), true});  // the synthetic snapshot
  steps.push_back({deployment("a", 1, "erase"), true});          // the hello cleared the cache
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto before = main->messages().size();
    report(std::move(steps[i].event));
    EXPECT_EQ(main->messages().size() - before, steps[i].relayed ? 1u : 0u) << "step " << i;
  }
}

TEST_F(ServiceLink, KeepsTheTunnelStateAcrossALinkLossAndWakesOnlyOnChange) {
  auto tray = std::make_shared<ortavo_app::tray::TrayState>();
  app_->manage(tray);
  auto main = subscribe("main");
  report(hello_report({{"seq", 4}, {"tunnel", {{"state", "connected"}}}}));
  ASSERT_TRUE(wake_->take_changed());

  struct Case {
    json::Value event;
    bool wakes;
    const char* kept;
  };
  const std::vector<Case> cases = {
      {{{"event", "state"}, {"seq", 5}, {"tunnel", {{"state", "connected"}}}}, false, "connected"},
      {{{"event", "state"}, {"seq", 6}, {"tunnel", {{"phase", "x"}}}}, false, "connected"},
      {{{"event", "state"}, {"seq", 7}}, false, "connected"},
      {{{"event", "snapshot"}, {"seq", 8}, {"snapshot", "garbled"}}, false, "connected"},
      {{{"event", "state"}, {"seq", 9}, {"tunnel", {{"state", "reconnecting"}}}}, true, "reconnecting"},
      {{{"event", "connectionMode"}, {"seq", 10}, {"connectionMode", {{"mode", "proxy"}}}}, true, "reconnecting"},
  };
  for (const auto& c : cases) {
    const auto before = main->messages().size();
    report(engine_event(c.event));
    EXPECT_EQ(wake_->take_changed(), c.wakes) << c.event.dump();
    EXPECT_EQ(bridge_->tunnel_state(), c.kept) << c.event.dump();
    EXPECT_EQ(main->messages().size(), before + 1) << "every one is relayed";
  }

  journal_->lines.clear();
  app_->clear_log();
  report(client::client_event::State{client::LinkState::Disconnected});
  report(client::client_event::Reconnecting{"peer closed", 250ms + 900us, 3});
  report(client::client_event::Reconnecting{"owned by S-1-22-1-1000", 500ms, 4, true});
  report(client::client_event::SubscribeFailed{"secret detail"});
  report(client::client_event::Subscribed{12});

  EXPECT_EQ(bridge_->tunnel_state(), "reconnecting");
  EXPECT_TRUE(bridge_->service_info());
  EXPECT_TRUE(ipc::tunnel_is_active(*bridge_));
  EXPECT_EQ(tray->icon(), ortavo_app::tray::TrayIconState::unreachable);
  EXPECT_EQ(emits(), (std::vector<std::string>{R"(emit service-link "disconnected")"}));
  EXPECT_EQ(journal_->lines, (std::vector<std::string>{
                                 "service_link link=disconnected",
                                 "service_link link=disconnected attempt=3 retry_in_ms=250",
                                 "service_link link=disconnected reason=untrusted_pipe_owner attempt=4 retry_in_ms=500",
                                 "error source=Ipc.Subscribe code=none message=ipc.subscribe.failed",
                             }));
  // The hello and its tunnel state, the tunnel change, the connection mode,
  // the link state and the two reconnections.
  EXPECT_EQ(wake_->sends(), 7u);
}

TEST_F(ServiceLink, EndsWhenTheClientReportsEnd) {
  auto main = subscribe("main");
  events_.reset();
  settle();
  ASSERT_EQ(done_.wait_for(0s), std::future_status::ready);
  // Nobody reads the subscriptions any more; sending them is harmless.
  bridge_->send_subscription(ipc::subscription::Unsubscribe{"main"});
}

}  // namespace
