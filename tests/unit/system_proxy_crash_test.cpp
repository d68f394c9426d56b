// A process death after each step of an install and of a restore: a child
// process runs the operation on a registry, options and lease kept on disk
// and ends itself right after the N-th change (a registry value, the options,
// a notification, a file step). A new manager's start-up recovery on the same
// disk must then bring back the user's settings exactly, with no lease left.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "system_proxy_fixtures.hpp"

namespace {

using namespace proxy_test;
namespace fs = std::filesystem;

constexpr int died = 42;
constexpr int completed = 7;
constexpr std::string_view listener = "127.0.0.1:8080";

struct DiskWorld {
  explicit DiskWorld(const fs::path& folder)
      : folder(folder), disk(reg::make_file_registry({folder / "user", folder / "machine"})) {}

  fs::path folder;
  std::unique_ptr<reg::Registry> disk;
  reg::FaultyRegistry registry{*disk};
  wininet::ModelledProxyOptions modelled{registry};
  wininet::FaultyProxyOptions options{modelled};
  steps::FaultyFileSteps files;
  std::shared_ptr<sp::ProxyPlatform> platform =
      std::make_shared<sp::ProxyPlatform>(sp::ProxyPlatform{registry, options, files, nullptr});

  sp::LeaseState state() const {
    return {folder / "OrtaVo" / "system-proxy-lease-v1.json", std::nullopt, false, platform};
  }

  sp::Snapshot live() {
    auto captured = sp::system_proxy_capture_live(*platform);
    EXPECT_EQ(status_of(captured), ok);
    return captured.value_or(sp::Snapshot{});
  }

  void seed() {
    ASSERT_TRUE(modelled.set(users_options()));
    auto settings = disk->open_key(reg::Root::current_user, wininet::internet_settings_key, reg::Access::write);
    ASSERT_TRUE(settings && disk->delete_value(*settings, "ProxyOverride"));
    auto connections = disk->create_key(reg::Root::current_user, wininet::connections_key);
    ASSERT_TRUE(connections &&
                disk->write_value(*connections, "SavedLegacySettings", reg::RegValue::binary("\x46\x07")));
  }

  // Every change that went through counts; the N-th is the last this process makes.
  void die_after(int steps) {
    auto step = [this, steps] {
      if (++changes_ == steps) ::_exit(died);
    };
    registry.after_change = step;
    options.after_change = step;
    files.after_change = step;
  }

 private:
  int changes_ = 0;
};

struct Scenario {
  const char* name;
  std::function<void(DiskWorld&, sp::LeaseState&)> prepare;  // in this process, before the child starts
  std::function<void(DiskWorld&, sp::LeaseState&)> run;      // in the child
  int at_least_steps;
};

void sweep(const Scenario& scenario) {
  for (int steps = 1;; ++steps) {
    const fs::path folder = make_temp_folder();
    sp::Snapshot original;
    {
      DiskWorld world(folder);
      world.seed();
      original = world.live();
      sp::LeaseState state = world.state();
      scenario.prepare(world, state);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      DiskWorld world(folder);
      sp::LeaseState state = world.state();
      // The lease the earlier process left, as a running manager would hold it.
      state.lease = sp::load_lease(world.files, state.lease_path).value_or(std::nullopt);
      world.die_after(steps);
      scenario.run(world, state);
      ::_exit(completed);
    }
    int wait_status = 0;
    ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
    ASSERT_TRUE(WIFEXITED(wait_status));
    const int code = WEXITSTATUS(wait_status);
    ASSERT_TRUE(code == died || code == completed) << code;

    // The next start: a new manager's recovery on the same disk.
    DiskWorld world(folder);
    sp::LeaseState state = world.state();
    auto loaded = sp::load_lease(world.files, state.lease_path);
    ASSERT_EQ(status_of(loaded), ok) << scenario.name << ", death after step " << steps;
    state.lease = std::move(*loaded);
    EXPECT_EQ(sp::system_proxy_restore(state), ok) << scenario.name << ", death after step " << steps;
    EXPECT_EQ(world.live(), original) << scenario.name << ", death after step " << steps;
    EXPECT_FALSE(fs::exists(state.lease_path.value())) << scenario.name << ", death after step " << steps;
    EXPECT_FALSE(state.suspended) << scenario.name << ", death after step " << steps;
    fs::remove_all(folder);
    if (code == completed) {
      EXPECT_GE(steps, scenario.at_least_steps) << scenario.name << ": every step was reached";
      return;
    }
  }
}

TEST(CrashSweep, AnInterruptedInstallIsUndoneAtTheNextStart) {
  sweep({"install", [](DiskWorld&, sp::LeaseState&) {},
         [](DiskWorld&, sp::LeaseState& state) { (void)sp::proxy_install(state, listener); }, 15});
}

TEST(CrashSweep, AnInterruptedRestoreIsCompletedAtTheNextStart) {
  sweep({"restore", [](DiskWorld&, sp::LeaseState& state) { ASSERT_EQ(sp::proxy_install(state, listener), ok); },
         [](DiskWorld&, sp::LeaseState& state) { (void)sp::system_proxy_restore(state); }, 15});
}

TEST(CrashSweep, AFailedInstallWhoseRestoreIsInterruptedIsUndoneAtTheNextStart) {
  sweep({"failed install", [](DiskWorld&, sp::LeaseState&) {},
         [](DiskWorld& world, sp::LeaseState& state) {
           // The options are set, but the notification fails: the install restores at once.
           world.options.fail(wininet::Call::refresh, 1);
           (void)sp::proxy_install(state, listener);
         },
         15});
}

TEST(CrashSweep, AnInstallWhoseRestoreFailedToApplyIsUndoneLater) {
  // Not a crash: the install fails after applying and its restore cannot apply the user's options either,
  // which leaves a lease marked restoring, never installed, with the target in place.
  const fs::path folder = make_temp_folder();
  DiskWorld world(folder);
  world.seed();
  const auto original = world.live();
  sp::LeaseState state = world.state();
  world.options.fail(wininet::Call::refresh, 1);
  world.options.after_change = [&world, first = true]() mutable {
    if (std::exchange(first, false)) world.options.fail(wininet::Call::set, 1);
  };
  EXPECT_EQ(sp::proxy_install(state, listener), failed(sp::ProxyFailure::not_applied));
  ASSERT_TRUE(state.lease);
  EXPECT_TRUE(state.lease->restoring);
  EXPECT_FALSE(state.lease->installed);
  EXPECT_EQ(world.live().options, state.lease->target);
  world.options.after_change = nullptr;
  EXPECT_EQ(sp::system_proxy_restore(state), ok);
  EXPECT_EQ(world.live(), original);
  EXPECT_FALSE(state.suspended);
  fs::remove_all(folder);
}

}  // namespace
