// A death after each write of an install and of a restore on the desktop's
// proxy settings: the binding on its settings thread over a fault layer on a
// private keyfile, the stand-in registry and the lease folder behind theirs.
// The death is simulated: from the N-th write on every layer refuses every
// write, so the store holds what a process killed there leaves, and the
// operation runs on to its end without reaching anything. Then the next
// start, without an engine and with one: its recovery must bring back the
// user's settings key for key, with no lease left and nothing reported.
// Change sets are written whole, as dconf and the keyfile backend store them,
// and key by key, as a backend without change sets would write them.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/gsettings_faults.hpp"
#include "system_proxy_live_fixtures.hpp"

namespace {

using namespace proxy_test;
using namespace std::chrono_literals;
namespace gsettings = ortavo::platform::gsettings;

constexpr std::string_view listener = "127.0.0.1:8080";

// What outlives a process: the keyfile, the registry's store and the lease folder.
struct Disk {
  Disk() {
    with_keyfile(keyfile, seed_users_desktop);
    auto connections = registry.create_key(reg::Root::current_user, wininet::connections_key);
    EXPECT_TRUE(connections &&
                registry.write_value(*connections, "SavedLegacySettings", reg::RegValue::binary("\x46\x07")));
  }
  ~Disk() { fs::remove_all(folder); }
  Disk(const Disk&) = delete;

  fs::path folder = make_temp_folder();
  fs::path keyfile = folder / "settings" / "keyfile";
  fs::path lease_path = folder / "OrtaVo" / "system-proxy-lease-v1.json";
  reg::MemoryRegistry registry;
};

// One run of the host over the disk, each of its layers able to die.
struct Process {
  Process(Disk& disk, bool split) : disk(disk) { faults->split_change_sets = split; }
  Process(const Process&) = delete;

  sp::LeaseState state() {
    sp::LeaseState state{disk.lease_path, std::nullopt, false, platform};
    // The lease an earlier run left, as the manager would hold it.
    state.lease = sp::load_lease(files, disk.lease_path).value_or(std::nullopt);
    return state;
  }

  // The `steps`-th write that goes through is the last this process makes.
  void die_after(int steps) {
    auto step = [this, steps] {
      if (++writes == steps) die();
    };
    registry.after_change = step;
    files.after_change = step;
    faults->after_write = step;
  }

  std::map<std::string, std::string> keys() {
    std::map<std::string, std::string> out;
    thread->run([&](GSettingsBackend* backend) { out = desktop_keys(backend); });
    return out;
  }

  Disk& disk;
  reg::FaultyRegistry registry{disk.registry};
  steps::FaultyFileSteps files;
  std::shared_ptr<gsettings::SettingsFaults> faults = std::make_shared<gsettings::SettingsFaults>();
  std::shared_ptr<gsettings::SettingsThread> thread =
      std::make_shared<gsettings::SettingsThread>([keyfile = disk.keyfile, faults = faults] {
        GSettingsBackend* inner = g_keyfile_settings_backend_new(keyfile.c_str(), "/", nullptr);
        GSettingsBackend* backend = gsettings::make_faulty_backend(inner, faults);
        g_object_unref(inner);
        return backend;
      });
  std::unique_ptr<wininet::ProxyOptions> desktop = gnome::make_gnome_proxy_options(registry, thread);
  wininet::FaultyProxyOptions options{*desktop};
  std::shared_ptr<sp::ProxyPlatform> platform =
      std::make_shared<sp::ProxyPlatform>(sp::ProxyPlatform{registry, options, files, nullptr});
  int writes = 0;
  bool dead = false;

 private:
  void die() {
    dead = true;
    faults->refuse_writes = true;
    for (auto op : {reg::Operation::create, reg::Operation::write, reg::Operation::remove})
      registry.fail(op, reg::status_access_denied);
    for (auto step : {steps::Step::create_folder, steps::Step::open_temporary, steps::Step::write, steps::Step::flush,
                      steps::Step::move, steps::Step::remove})
      files.fail(step, ortavo::io::of_kind(ortavo::io::IoKind::other));
  }
};

// The dev engine's system-proxy mode, counting the mode reads of the task.
class CountingEngine : public engine::Operations {
 public:
  std::optional<engine::Answered> answer(const engine::Json& request) override {
    if (request.value("op", "") == "connection.mode.get") ++mode_gets;
    return inner_.answer(request);
  }
  std::atomic<int> mode_gets{0};

 private:
  engine::DefaultOperations inner_{engine::DefaultTiming{1ms, 1ms}, "system_proxy"};
};

// The next start: the system-proxy task on a manager over the disk, its
// recovery first, then a pass through the engine when there is one.
void start_again(Disk& disk, bool with_engine, const std::map<std::string, std::string>& users_keys,
                 const sp::Snapshot& users_snapshot, const std::string& where) {
  Process process(disk, false);
  test_support::ScratchFolder dir;
  auto operations = std::make_shared<CountingEngine>();
  std::unique_ptr<engine::DevEngine> dev_engine;
  if (with_engine) {
    dev_engine = start_engine(dir.path(), operations);
    ASSERT_TRUE(dev_engine);
  }
  test_support::IoThreads threads;
  auto app = ortavo::shell::FakeApplication::create();
  auto manager =
      std::make_shared<sp::SystemProxyManager>(disk.lease_path, std::make_shared<sp::WakeSignal>(), process.platform);
  auto live = test_support::start_live_bridge(threads.io().get_executor(),
                                              test_support::fast_client_config(dir.path(), 5), manager);
  auto bridge = std::move(live.bridge);
  if (with_engine) {
    ASSERT_TRUE(eventually([&] { return bridge->link_state() == ortavo::ipc::LinkState::Ready; })) << where;
    bridge->store_tunnel_state("stopped");
  }
  spawn_task(threads.io(), manager, bridge, app, 10ms);

  auto settled = [&] {
    std::lock_guard guard(manager->lock());
    return !manager->lease_state().lease && !fs::exists(disk.lease_path);
  };
  EXPECT_TRUE(eventually(settled)) << where;
  if (with_engine) {
    EXPECT_TRUE(eventually([&] { return operations->mode_gets >= 1; })) << where;
  }
  {
    std::lock_guard guard(manager->lock());
    EXPECT_FALSE(manager->lease_state().suspended) << where;
    auto captured = sp::system_proxy_capture_live(*process.platform);
    EXPECT_EQ(status_of(captured), ok) << where;
    EXPECT_EQ(captured.value_or(sp::Snapshot{}), users_snapshot) << where;
    EXPECT_EQ(process.keys(), users_keys) << where;
  }
  for (const auto& line : app->log())
    EXPECT_FALSE(line.starts_with("emit system-proxy-error")) << where << ": " << line;

  manager->shutting_down = true;
  bridge.reset();
  if (dev_engine) dev_engine->stop();
  threads.stop();
}

struct Scenario {
  const char* name;
  std::function<void(Process&, sp::LeaseState&)> prepare;  // in an earlier run that ends well
  std::function<void(Process&, sp::LeaseState&)> run;      // in the run that dies
  int at_least_writes;
};

void sweep(const Scenario& scenario, bool split) {
  for (bool with_engine : {false, true}) {
    for (int steps = 1;; ++steps) {
      const std::string where = std::string(scenario.name) + (split ? ", key by key" : ", change sets whole") +
                                (with_engine ? ", with an engine" : ", without an engine") + ", death after write " +
                                std::to_string(steps);
      Disk disk;
      std::map<std::string, std::string> users_keys;
      sp::Snapshot users_snapshot;
      {
        Process earlier(disk, split);
        users_keys = earlier.keys();
        auto captured = sp::system_proxy_capture_live(*earlier.platform);
        ASSERT_EQ(status_of(captured), ok);
        users_snapshot = captured.value_or(sp::Snapshot{});
        auto state = earlier.state();
        scenario.prepare(earlier, state);
      }
      bool died = false;
      {
        Process dying(disk, split);
        auto state = dying.state();
        dying.die_after(steps);
        scenario.run(dying, state);
        died = dying.dead;
      }
      start_again(disk, with_engine, users_keys, users_snapshot, where);
      if (::testing::Test::HasFailure()) return;
      if (!died) {
        EXPECT_GE(steps, scenario.at_least_writes) << where << ": every write was reached";
        break;
      }
    }
  }
}

const Scenario install{"install", [](Process&, sp::LeaseState&) {},
                       [](Process&, sp::LeaseState& state) { (void)sp::proxy_install(state, listener); }, 12};
const Scenario restore{"restore",
                       [](Process&, sp::LeaseState& state) { ASSERT_EQ(sp::proxy_install(state, listener), ok); },
                       [](Process&, sp::LeaseState& state) { (void)sp::system_proxy_restore(state); }, 12};
// The settings are written, their notification fails: the install restores at once.
const Scenario failed_install{"failed install", [](Process&, sp::LeaseState&) {},
                              [](Process& process, sp::LeaseState& state) {
                                process.options.fail(wininet::Call::refresh, 1);
                                (void)sp::proxy_install(state, listener);
                              },
                              18};

class DesktopCrashSweep : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!gnome::schema_installed()) GTEST_SKIP() << "org.gnome.system.proxy is not installed";
  }
};

TEST_P(DesktopCrashSweep, AnInterruptedInstallIsUndoneAtTheNextStart) { sweep(install, GetParam()); }
TEST_P(DesktopCrashSweep, AnInterruptedRestoreIsCompletedAtTheNextStart) { sweep(restore, GetParam()); }
TEST_P(DesktopCrashSweep, AFailedInstallWhoseRestoreIsInterruptedIsUndoneAtTheNextStart) {
  sweep(failed_install, GetParam());
}

INSTANTIATE_TEST_SUITE_P(ChangeSets, DesktopCrashSweep, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "KeyByKey" : "Whole"; });

}  // namespace
