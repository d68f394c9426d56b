// The system-proxy task: decide_intent on a table of rows, and the task's
// passes against an in-process dev engine (scripted connection modes, counted
// "stop" calls), the stand-in settings and an injected listener probe.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <atomic>
#include <thread>

#include "ipc/bridge.hpp"
#include "ipc/service_call.hpp"
#include "shell/fake_shell.hpp"
#include "system_proxy/task.hpp"
#include "system_proxy_fixtures.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/io_threads.hpp"
#include "tests/support/live.hpp"
#include "tests/support/live_bridge.hpp"
#include "tests/support/scratch.hpp"
#include "tools/dev-engine/default_ops.hpp"
#include "tools/dev-engine/server.hpp"

namespace {

using test_support::eventually;

using namespace proxy_test;
using namespace std::chrono_literals;
namespace engine = ortavo::dev_engine;
namespace client = ortavo::ipc;
namespace fs = std::filesystem;
using ortavo::json::Value;

Value mode(std::string mode, std::string active, Value port, Value address, Value can_change = true) {
  return Value{{"mode", mode},
               {"activeMode", active},
               {"listenPort", port},
               {"listenAddress", address},
               {"canChange", can_change}};
}

TEST(DecideIntent, Table) {
  const sp::LoopbackListener l8080{8080};
  const sp::Decision ensure = sp::ProxyIntent{sp::IntentKind::ensure, l8080};
  const sp::Decision keep = sp::ProxyIntent{sp::IntentKind::keep, l8080};
  const sp::Decision remove = sp::ProxyIntent{};
  const sp::Decision unavailable = sp::ProxyFailure::unavailable;
  const sp::Decision unusable = sp::ProxyFailure::listener_unusable;
  const Value proxy = mode("system_proxy", "system_proxy", 8080, "127.0.0.1:8080");
  auto with = [&](const char* member, Value value) {
    Value v = proxy;
    v[member] = std::move(value);
    return v;
  };
  auto without = [&](const char* member) {
    Value v = proxy;
    v.erase(member);
    return v;
  };
  struct Case {
    const char* name;
    Value mode;
    std::optional<std::string> tunnel;
    sp::Decision decision;
  };
  const Case cases[] = {
      {"connected in the mode", proxy, "connected", ensure},
      {"connecting", proxy, "connecting", keep},
      {"no tunnel state", proxy, std::nullopt, keep},
      {"Connected in capitals", proxy, "Connected", keep},
      {"active mode not yet system_proxy", with("activeMode", "none"), "connected", keep},
      {"not an object", Value::array(), "connected", unavailable},
      {"mode missing", without("mode"), "connected", unavailable},
      {"mode not a string", with("mode", 1), "connected", unavailable},
      {"mode tun", with("mode", "tun"), "connected", remove},
      {"mode local_proxy", with("mode", "local_proxy"), std::nullopt, remove},
      {"other mode, active local_proxy", mode("other", "local_proxy", 8080, "127.0.0.1:8080"), "connected", remove},
      {"other mode alone", mode("other", "other", 8080, "127.0.0.1:8080"), "connected", unavailable},
      {"stopped and can change", proxy, "stopped", remove},
      {"failed and can change", proxy, "failed", remove},
      {"failed, cannot change", with("canChange", false), "failed", keep},
      {"failed, canChange absent", without("canChange"), "failed", keep},
      {"failed, canChange the text true", with("canChange", "true"), "failed", keep},
      {"port missing", without("listenPort"), "connected", unusable},
      {"port -1", with("listenPort", -1), "connected", unusable},
      {"port 8080.5", with("listenPort", 8080.5), "connected", unusable},
      {"port 70000", mode("system_proxy", "system_proxy", 70000, "127.0.0.1:70000"), "connected", unusable},
      {"address localhost", with("listenAddress", "localhost:8080"), "connected", unusable},
      {"address with a leading zero", with("listenAddress", "127.0.0.1:08080"), "connected", unusable},
      {"address IPv6", with("listenAddress", "[::1]:8080"), "connected", unusable},
      {"address on another port", with("listenAddress", "127.0.0.1:8081"), "connected", unusable},
      {"address missing", without("listenAddress"), "connected", unusable},
  };
  for (const auto& c : cases) EXPECT_EQ(sp::decide_intent(c.mode, c.tunnel), c.decision) << c.name;
}

// The engine's side: the hello, the subscription, a connection mode the test sets, and counted stops.
class ModeEngine : public engine::Operations {
 public:
  std::optional<engine::Answered> answer(const engine::Json& request) override {
    const std::string op = request.value("op", "");
    std::lock_guard lock(mutex_);
    if (op == "hello") return engine::Answered{engine::hello_accepted(), {}};
    if (op == "subscribe") return engine::Answered{engine::subscribed(0), {}};
    if (op == "connection.mode.get") {
      ++mode_gets_;
      return engine::Answered{engine::accepted(engine::Json{{"connectionMode", engine::Json::parse(mode_.dump())}}),
                              {}};
    }
    if (op == "stop") {
      ++stops_;
      return engine::Answered{engine::accepted(), {}};
    }
    return std::nullopt;
  }
  void set_mode(Value mode) {
    std::lock_guard lock(mutex_);
    mode_ = std::move(mode);
  }
  int stops() {
    std::lock_guard lock(mutex_);
    return stops_;
  }
  int mode_gets() {
    std::lock_guard lock(mutex_);
    return mode_gets_;
  }

 private:
  std::mutex mutex_;
  Value mode_ = Value{{"mode", "tun"}};
  int stops_ = 0;
  int mode_gets_ = 0;
};

class ProxyTask : public ::testing::Test {
 protected:
  ProxyTask() {
    world_.seed_users_settings();
    original_ = world_.live();
  }

  ~ProxyTask() override {
    if (manager_) manager_->shutting_down = true;
    bridge_.reset();
    if (engine_) engine_->stop();
    threads_.stop();
    fs::remove_all(world_.folder);
  }

  void start_engine() {
    engine::ConnectionScript connection;
    connection.operations = operations_ ? operations_ : ops_;
    auto started = engine::DevEngine::start({dir_.path(), engine::Script{{connection}}});
    ASSERT_TRUE(started) << started.error().text();
    engine_ = std::move(*started);
  }

  void start(bool link = true, std::chrono::milliseconds interval = 20ms) {
    if (link) start_engine();
    auto config = test_support::fast_client_config(dir_.path(), 7);
    config.connect_window = 300ms;
    manager_ = std::make_shared<sp::SystemProxyManager>(world_.lease_path(), std::make_shared<sp::WakeSignal>(),
                                                        world_.platform);
    auto live = test_support::start_live_bridge(threads_.io().get_executor(), config, manager_);
    bridge_ = std::move(live.bridge);
    events_.emplace(std::move(live.events));
    if (link) {
      ASSERT_TRUE(eventually([&] { return bridge_->link_state() == client::LinkState::Ready; }));
    }
    sp::TaskOptions options;
    options.interval = interval;
    if (!real_probe_) options.probe = [this](const sp::LoopbackListener&) { return listener_up_.load(); };
    asio::co_spawn(threads_.io(), sp::system_proxy_task(manager_, bridge_, app_, options), asio::detached);
  }

  std::vector<std::string> reports() {
    std::vector<std::string> out;
    for (const auto& line : app_->log())
      if (line.starts_with("emit system-proxy-error ")) out.push_back(line.substr(24));
    return out;
  }

  sp::Snapshot live() {
    std::lock_guard guard(manager_->lock());
    return world_.live();
  }

  bool installed() {
    std::lock_guard guard(manager_->lock());
    return world_.live().options.server == u("http=127.0.0.1:8080;https=127.0.0.1:8080");
  }

  World world_{make_temp_folder()};
  sp::Snapshot original_;
  test_support::ScratchFolder dir_;
  std::shared_ptr<ModeEngine> ops_ = std::make_shared<ModeEngine>();
  std::shared_ptr<engine::Operations> operations_;  // another engine than ops_
  std::unique_ptr<engine::DevEngine> engine_;
  test_support::IoThreads threads_;
  std::optional<ortavo::async::Receiver<client::ClientEvent>> events_;
  std::shared_ptr<ortavo::shell::FakeApplication> app_ = ortavo::shell::FakeApplication::create();
  std::shared_ptr<sp::SystemProxyManager> manager_;
  std::shared_ptr<ortavo_app::ipc::ServiceBridge> bridge_;
  std::atomic<bool> listener_up_{true};
  bool real_probe_ = false;
};

TEST_F(ProxyTask, InstallsWhileConnectedInTheModeAndRemovesOnceStopped) {
  ops_->set_mode(mode("system_proxy", "system_proxy", 8080, "127.0.0.1:8080"));
  start();
  bridge_->store_tunnel_state("connecting");
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(installed()) << "connecting only verifies, and nothing installed verifies";
  EXPECT_TRUE(reports().empty());

  bridge_->store_tunnel_state("connected");
  sp::wake_system_proxy(*manager_);
  ASSERT_TRUE(eventually([&] { return installed(); }));
  EXPECT_TRUE(world_.lease_file_exists());

  bridge_->store_tunnel_state("stopped");
  sp::wake_system_proxy(*manager_);
  ASSERT_TRUE(eventually([&] { return live() == original_; }));
  EXPECT_TRUE(eventually([&] { return !world_.lease_file_exists(); }));
  EXPECT_EQ(ops_->stops(), 0);
  EXPECT_TRUE(reports().empty());
}

TEST_F(ProxyTask, APersistentFailureIsReportedOnceAndStopsTheEngineOncePerPass) {
  ops_->set_mode(mode("system_proxy", "system_proxy", 8080, "localhost:8080"));
  start(true, 100ms);
  bridge_->store_tunnel_state("connected");
  ASSERT_TRUE(eventually([&] { return ops_->stops() >= 3; }));
  EXPECT_EQ(reports(), std::vector<std::string>{
                           R"({"code":"E_SYSTEM_PROXY","message":"systemProxy.applyFailed","stage":"apply"})"});
  // The stop's own wake does not skip the pause between passes: about one stop per interval, not a stream.
  const int stops = ops_->stops();
  std::this_thread::sleep_for(500ms);
  EXPECT_LE(ops_->stops() - stops, 8);
  EXPECT_LE(ops_->mode_gets() - ops_->stops(), 2) << "one mode read per stop";
  EXPECT_FALSE(installed());

  // A success in between makes the same failure report again.
  ops_->set_mode(mode("tun", "tun", 0, ""));
  ASSERT_TRUE(eventually([&] { return ops_->mode_gets() > 0 && reports().size() == 1; }));
  std::this_thread::sleep_for(250ms);
  ops_->set_mode(mode("other", "other", 0, ""));
  ASSERT_TRUE(eventually([&] { return reports().size() == 2; }));
}

TEST_F(ProxyTask, WithTheLinkDownALostListenerRestoresAtTheSecondFailedProbe) {
  ops_->set_mode(mode("system_proxy", "system_proxy", 8080, "127.0.0.1:8080"));
  start(true, 30ms);
  bridge_->store_tunnel_state("connected");
  ASSERT_TRUE(eventually([&] { return installed(); }));

  engine_->stop();
  ASSERT_TRUE(eventually([&] { return bridge_->link_state() != client::LinkState::Ready; }));
  listener_up_ = false;
  ASSERT_TRUE(eventually([&] { return live() == original_; }));
  EXPECT_FALSE(world_.lease_file_exists());
  EXPECT_TRUE(reports().empty());
}

TEST_F(ProxyTask, AStartUpThatCannotReadTheLeaseBlocksInstallsButStillRemoves) {
  fs::create_directories(world_.lease_path());
  ops_->set_mode(mode("system_proxy", "system_proxy", 8080, "127.0.0.1:8080"));
  start(true, 30ms);
  bridge_->store_tunnel_state("connected");
  ASSERT_TRUE(eventually([&] { return ops_->stops() >= 2; }));
  EXPECT_EQ(reports(), (std::vector<std::string>{
                           R"({"code":"E_SYSTEM_PROXY","message":"systemProxy.restoreFailed","stage":"restore"})",
                           R"({"code":"E_SYSTEM_PROXY","message":"systemProxy.applyFailed","stage":"apply"})"}));
  EXPECT_FALSE(installed());
  EXPECT_TRUE(fs::is_directory(world_.lease_path())) << "left as it was found";
}

TEST_F(ProxyTask, TheStartUpRecoveryRestoresWhatACrashLeftAndTheExitRestoresWhatIsInstalled) {
  {
    sp::LeaseState state = world_.state();
    ASSERT_EQ(sp::proxy_install(state, "127.0.0.1:8080"), ok);
  }
  ops_->set_mode(mode("tun", "tun", 0, ""));
  start(false);
  ASSERT_TRUE(eventually([&] { return live() == original_; }));
  EXPECT_FALSE(world_.lease_file_exists());
  EXPECT_TRUE(reports().empty());

  // An install in place at exit is removed there, and no pass installs after it.
  {
    std::lock_guard guard(manager_->lock());
    ASSERT_EQ(sp::proxy_install(manager_->lease_state(), "127.0.0.1:8080"), ok);
  }
  sp::system_proxy_shutdown(*manager_);
  EXPECT_EQ(live(), original_);
  EXPECT_FALSE(world_.lease_file_exists());
}

// The dev engine's own system-proxy mode, the real probe: the tunnel's start points the settings at the
// engine's listener, its stop puts the user's back.
TEST_F(ProxyTask, TheDevEnginesSystemProxyModeInstallsAndRemovesThroughTheRealProbe) {
  operations_ = std::make_shared<engine::DefaultOperations>(engine::DefaultTiming{20ms, 20ms}, "system_proxy");
  real_probe_ = true;
  start(true, 30ms);
  auto call = [&](const char* op) {
    return asio::co_spawn(threads_.io(), ortavo_app::ipc::call_service(*bridge_, op, Value::object()), asio::use_future)
        .get();
  };
  auto mode = call("connection.mode.get");
  ASSERT_TRUE(mode);
  const std::string address = (*mode)["connectionMode"]["listenAddress"].get<std::string>();
  ASSERT_TRUE(call("start"));
  // The service-link task is not running here: the test keeps the tunnel state as it would.
  std::this_thread::sleep_for(60ms);
  bridge_->store_tunnel_state("connected");
  sp::wake_system_proxy(*manager_);
  ASSERT_TRUE(eventually([&] { return live().options.server == u("http=" + address + ";https=" + address); }));
  EXPECT_TRUE(reports().empty());

  ASSERT_TRUE(call("stop"));
  bridge_->store_tunnel_state("stopped");
  sp::wake_system_proxy(*manager_);
  ASSERT_TRUE(eventually([&] { return live() == original_; }));
  EXPECT_FALSE(world_.lease_file_exists());
}

}  // namespace
