// Start and stop, a few hundred times over, as the client runs them: the
// desktop's settings on the keyfile backend that GSETTINGS_BACKEND chooses
// (in a private config folder), the system-proxy task on several runtime
// threads, a dev engine in its system-proxy mode, and a main loop running
// beside them. After every stop the user's settings are back key for key,
// keys the host never writes included, and nothing the start did not change
// was written.
#include <gtest/gtest.h>

#include <asio/strand.hpp>
#include <asio/use_future.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ipc/service_call.hpp"
#include "system_proxy_live_fixtures.hpp"

namespace {

using namespace proxy_test;
using namespace std::chrono_literals;
using ortavo::json::Value;

constexpr int cycles = 300;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DesktopProxyCycles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.empty());
    fs::create_directories(folder_ / "config");
    fs::create_directories(folder_ / "home");
    for (const char* name : {"XDG_CONFIG_HOME", "HOME", "GSETTINGS_BACKEND"})
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    ::setenv("HOME", (folder_ / "home").c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    // GLib reads these once per process: one that read them before would reach the real user's settings.
    ASSERT_EQ(fs::path(g_get_user_config_dir()), folder_ / "config") << "needs a process of its own";
    if (!gnome::schema_installed()) GTEST_SKIP() << "org.gnome.system.proxy is not installed";
    keyfile_ = folder_ / "config" / "glib-2.0" / "settings" / "keyfile";
    with_keyfile(keyfile_, seed_users_desktop);
    with_keyfile(keyfile_, [&](GSettingsBackend* backend) { original_ = desktop_keys(backend); });
  }
  void TearDown() override {
    if (manager_) manager_->shutting_down = true;
    bridge_.reset();
    if (engine_) engine_->stop();
    threads_.stop();
    manager_.reset();
    options_.reset();
    fs::remove_all(folder_);
    for (const char* name : {"XDG_CONFIG_HOME", "HOME", "GSETTINGS_BACKEND"}) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

  Value call(const char* op) {
    auto answer =
        asio::co_spawn(threads_.io(), ortavo_app::ipc::call_service(*bridge_, op, Value::object()), asio::use_future)
            .get();
    EXPECT_TRUE(answer) << op << ": " << (answer ? "" : answer.error().code + " " + answer.error().message);
    return answer ? *answer : Value();
  }

  bool lease_is(bool installed) {
    std::lock_guard guard(manager_->lock());
    const auto& lease = manager_->lease_state().lease;
    return installed ? lease && lease->installed : !lease;
  }

  std::vector<std::string> reports() {
    std::vector<std::string> out;
    for (const auto& line : app_->log())
      if (line.starts_with("emit system-proxy-error ")) out.push_back(line.substr(24));
    return out;
  }

  fs::path folder_ = make_temp_folder();
  std::vector<std::pair<std::string, std::string>> saved_;
  fs::path keyfile_;
  std::map<std::string, std::string> original_;
  test_support::ScratchFolder dir_;
  reg::MemoryRegistry registry_;
  std::unique_ptr<wininet::ProxyOptions> options_;
  steps::FaultyFileSteps files_;
  std::unique_ptr<engine::DevEngine> engine_;
  test_support::IoThreads threads_{4};
  std::shared_ptr<ortavo::shell::FakeApplication> app_ = ortavo::shell::FakeApplication::create();
  std::shared_ptr<sp::SystemProxyManager> manager_;
  std::shared_ptr<ortavo_app::ipc::ServiceBridge> bridge_;
};

TEST_F(DesktopProxyCycles, TheUsersSettingsComeBackAfterEveryStartAndStop) {
  MainLoopThread main_loop;
  options_ = gnome::make_desktop_proxy_options(registry_);
  auto platform = std::make_shared<sp::ProxyPlatform>(sp::ProxyPlatform{registry_, *options_, files_, nullptr});

  auto operations = std::make_shared<engine::DefaultOperations>(engine::DefaultTiming{1ms, 1ms}, "system_proxy");
  engine_ = start_engine(dir_.path(), operations);
  ASSERT_TRUE(engine_);
  manager_ = std::make_shared<sp::SystemProxyManager>(folder_ / "OrtaVo" / "system-proxy-lease-v1.json",
                                                      std::make_shared<sp::WakeSignal>(), platform);
  auto live = test_support::start_live_bridge(threads_.io().get_executor(),
                                              test_support::fast_client_config(dir_.path(), 3), manager_);
  bridge_ = std::move(live.bridge);
  // The service-link task is not running here: its events are taken and dropped, so the link never waits on them.
  asio::co_spawn(
      threads_.io(),
      [events = std::move(live.events)]() mutable -> asio::awaitable<void> {
        while (co_await events.receive()) {
        }
      },
      asio::detached);
  ASSERT_TRUE(eventually([&] { return bridge_->link_state() == ortavo::ipc::LinkState::Ready; }));
  // A strand over several threads, as the client spawns the task: its passes move between threads.
  spawn_task(asio::make_strand(threads_.io()), manager_, bridge_, app_, 20ms);

  for (int cycle = 0; cycle < cycles; ++cycle) {
    ASSERT_TRUE(eventually([&] { return operations->tunnel().value("state", "") == "stopped"; }));
    call("start");
    bridge_->store_tunnel_state("connected");
    sp::wake_system_proxy(*manager_);
    ASSERT_TRUE(eventually([&] { return lease_is(true); }))
        << "cycle " << cycle << ": " << ::testing::PrintToString(reports());
    std::map<std::string, std::string> during;
    with_keyfile(keyfile_, [&](GSettingsBackend* backend) { during = desktop_keys(backend); });
    ASSERT_EQ(during["http.host"], "'127.0.0.1'") << "cycle " << cycle << ": the desktop's settings hold the listener";
    call("stop");
    bridge_->store_tunnel_state("stopped");
    sp::wake_system_proxy(*manager_);
    ASSERT_TRUE(eventually([&] { return lease_is(false); }))
        << "cycle " << cycle << ": " << ::testing::PrintToString(reports());
    std::map<std::string, std::string> now;
    with_keyfile(keyfile_, [&](GSettingsBackend* backend) { now = desktop_keys(backend); });
    ASSERT_EQ(now, original_) << "cycle " << cycle;
    ASSERT_EQ(reports(), std::vector<std::string>{}) << "cycle " << cycle;
  }
  const std::string text = read_text(keyfile_);
  EXPECT_EQ(text.find("[system/proxy/ftp]"), std::string::npos) << text;
}

}  // namespace
