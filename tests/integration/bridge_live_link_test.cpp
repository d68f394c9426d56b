// The service-link task on a live link: the real pipe client against the dev
// engine, the relay seen from a window's channel across an engine restart.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "ipc/bridge.hpp"
#include "ipc/service_link.hpp"
#include "shell/fake_shell.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/live.hpp"
#include "tests/support/scratch.hpp"
#include "tools/dev-engine/server.hpp"

namespace {

namespace engine = ortavo::dev_engine;
namespace client = ortavo::ipc;
namespace json = ortavo::json;
namespace shell = ortavo::shell;
namespace ipc = ortavo_app::ipc;
using namespace std::chrono_literals;

using test_support::eventually;

// What the window saw: each message's "event" and "seq", and for a snapshot
// the tunnel state it carries.
std::vector<std::string> summary(const std::shared_ptr<shell::FakeChannel>& channel) {
  std::vector<std::string> out;
  for (const auto& message : channel->messages()) {
    std::string line = message.value("event", "?") + " " + std::to_string(message.value("seq", 0));
    if (message.contains("snapshot") && message["snapshot"].contains("tunnel"))
      line += " " + message["snapshot"]["tunnel"].value("state", "");
    out.push_back(line);
  }
  return out;
}

engine::Json progress(std::uint64_t seq) {
  return engine::event(
      "ownServerDeployment", seq,
      {{"ownServerDeployment", {{"serverId", "s1"}, {"operation", "install"}, {"state", "running"}, {"revision", 2}}}});
}

TEST(ServiceLinkLive, RelaysTheStreamAndKeepsTheTunnelStateAcrossAnEngineRestart) {
  test_support::ScratchFolder dir;
  auto first = engine::DevEngine::start(
      {dir.path(),
       engine::Script{{engine::ConnectionScript{{
           engine::AwaitRequest{"hello", "hello"},
           engine::Reply{"hello", engine::hello_accepted({{"seq", 3}, {"tunnel", {{"state", "connected"}}}})},
           engine::AwaitRequest{"subscribe", "subscribe"},
           engine::Reply{"subscribe", engine::subscribed(3)},
           engine::Send{engine::event("state", 4, {{"tunnel", {{"state", "connected"}}}})},
           engine::Send{progress(5)},
           engine::Send{progress(6)},
           engine::Send{engine::event("notice", 7)},
           engine::Hold{},
       }}}}});
  ASSERT_TRUE(first) << first.error().text();

  asio::io_context io;
  auto guard = asio::make_work_guard(io);
  std::vector<std::thread> runners;
  for (int i = 0; i < 2; ++i) runners.emplace_back([&] { io.run(); });

  auto app = shell::FakeApplication::create();
  auto wake = std::make_shared<ortavo_app::system_proxy::WakeSignal>();
  auto config = test_support::fast_client_config(dir.path(), 3);
  auto [event_sender, event_receiver] = ortavo::async::make_channel<client::ClientEvent>(512);
  auto [subscription_sender, subscription_receiver] = ortavo::async::make_unbounded_channel<ipc::SubscriptionCommand>();
  auto started = client::client_start(io.get_executor(), config, std::move(event_sender));
  auto bridge = std::make_shared<ipc::ServiceBridge>(
      started.client, std::move(started.task), std::move(subscription_sender),
      std::make_shared<ortavo_app::system_proxy::SystemProxyManager>(std::nullopt, wake));
  auto main = app->make_channel("main");
  bridge->send_subscription(ipc::subscription::Subscribe{"main", main});
  asio::co_spawn(io, ipc::service_link_task(app, bridge, std::move(event_receiver), std::move(subscription_receiver)),
                 asio::detached);

  ASSERT_TRUE(eventually([&] { return main->messages().size() >= 4; })) << ::testing::PrintToString(summary(main));
  EXPECT_EQ(bridge->tunnel_state(), "connected");
  ASSERT_TRUE(bridge->service_info());
  EXPECT_EQ(bridge->service_info()->seq, 3u);

  // The engine goes away: the link drops, what the bridge knows stays.
  (*first)->stop();
  ASSERT_TRUE(eventually([&] { return bridge->link_state() != client::LinkState::Ready; }));
  EXPECT_EQ(bridge->tunnel_state(), "connected");
  EXPECT_TRUE(ipc::tunnel_is_active(*bridge));
  EXPECT_TRUE(bridge->service_info());

  // A new engine on the same pipe: a new hello, a new snapshot, and the
  // deployment progress seen before passes again.
  auto second = engine::DevEngine::start(
      {dir.path(),
       engine::Script{{engine::ConnectionScript{{
           engine::AwaitRequest{"hello", "hello"},
           engine::Reply{"hello", engine::hello_accepted({{"seq", 10}, {"tunnel", {{"state", "disconnected"}}}})},
           engine::AwaitRequest{"subscribe", "subscribe"},
           engine::Reply{"subscribe", engine::subscribed(10)},
           engine::Send{progress(11)},
           engine::Hold{},
       }}}}});
  ASSERT_TRUE(second) << second.error().text();
  ASSERT_TRUE(eventually([&] { return main->messages().size() >= 6; })) << ::testing::PrintToString(summary(main));
  EXPECT_EQ(summary(main),
            (std::vector<std::string>{"snapshot 3 connected", "state 4", "ownServerDeployment 5", "notice 7",
                                      "snapshot 10 disconnected", "ownServerDeployment 11"}));
  EXPECT_EQ(bridge->tunnel_state(), "disconnected");
  EXPECT_EQ(bridge->service_info()->seq, 10u);
  EXPECT_TRUE(wake->sends() >= 4u);

  (*second)->stop();
  bridge.reset();
  guard.reset();
  io.stop();
  for (auto& runner : runners) runner.join();
}

}  // namespace
