// The proxy settings' capture, apply and restore on the stand-in registry and
// options: the ownership table, install, verify and restore with their
// failure rows, the policy, and the size limits of a capture.
#include <gtest/gtest.h>

#include "system_proxy_fixtures.hpp"

namespace {

using namespace proxy_test;
namespace fs = std::filesystem;

constexpr std::string_view listener = "127.0.0.1:8080";

sp::RawValue text_raw(std::string_view text) {
  return *sp::options_to_registry_value({1, u(text), {}, {}}, "ProxyServer");
}

TEST(ProxySettings, OptionsImplyTheirPlainValues) {
  // PROXY_TYPE_PROXY is the value 2: flags 3 enable the proxy, flags 4 (bit 2) do not.
  for (auto [flags, enabled] : {std::pair{3u, 1}, {2u, 1}, {4u, 0}, {1u, 0}, {13u, 0}}) {
    auto value = sp::options_to_registry_value({flags, {}, {}, {}}, "ProxyEnable");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, (sp::RawValue{4, std::string{static_cast<char>(enabled), 0, 0, 0}})) << flags;
  }
  EXPECT_EQ(sp::options_to_registry_value({1, u("ab"), {}, {}}, "ProxyServer"),
            (sp::RawValue{1, std::string("a\0b\0\0\0", 6)}));
  EXPECT_EQ(sp::options_to_registry_value({1, {}, {}, {}}, "AutoConfigURL"), (sp::RawValue{1, std::string(2, '\0')}));
  EXPECT_FALSE(sp::options_to_registry_value({1, {}, {}, {}}, "Connections/SavedLegacySettings"));
}

TEST(ProxySettings, OwnershipTable) {
  const auto lease = valid_lease();
  const auto before = lease.before;
  const auto target_values = snapshot_of(lease.target);
  auto with = [](sp::Snapshot snapshot, const char* name, std::optional<sp::RawValue> value) {
    snapshot.values[name] = std::move(value);
    return snapshot;
  };
  auto with_options = [](sp::Snapshot snapshot, const sp::Options& options) {
    snapshot.options = options;
    return snapshot;
  };
  sp::Lease installed = lease;
  installed.installed = target_values;
  sp::Lease restoring = installed;
  restoring.restoring = true;
  sp::Lease restoring_without_installed = lease;
  restoring_without_installed.restoring = true;
  const sp::RawValue foreign = text_raw("someone.else:1");
  // The user's "corp.example:3128" serves every protocol; the target names http and https.
  auto options_with = [&](std::uint32_t flags, std::string_view server) {
    return sp::Options{flags, u(server), before.options.bypass, before.options.pac_url};
  };
  const auto others = ";ftp=corp.example:3128;socks=corp.example:3128";
  const auto part_way = options_with(3, std::string("http=127.0.0.1:8080;https=corp.example:3128") + others);
  const auto half_a_protocol = options_with(5, std::string("http=127.0.0.1:3128;https=corp.example:3128") + others);
  const auto foreign_protocol = options_with(3, "http=127.0.0.1:8080;https=users.own:1");
  const auto foreign_flags = options_with(9, "http=127.0.0.1:8080;https=127.0.0.1:8080");
  // Half-way back: the options are the user's, the values partly written.
  const auto half_way =
      with(with_options(target_values, before.options), "ProxyServer", before.values.at("ProxyServer"));

  struct Case {
    const char* name;
    const sp::Lease& lease;
    sp::Snapshot live;
    bool ours;
  };
  const Case cases[] = {
      {"installed: equal to installed", installed, target_values, true},
      {"installed: one value changed", installed, with(target_values, "ProxyServer", foreign), false},
      {"installed: a connection value changed", installed,
       with(target_values, "Connections/SavedLegacySettings", sp::RawValue{3, "x"}), false},
      {"not installed: target options, before's values", lease, with_options(before, lease.target), true},
      {"not installed: target options, target's values", lease, target_values, true},
      {"not installed: target options, connection values ignored", lease,
       with(target_values, "Connections/SavedLegacySettings", sp::RawValue{3, "x"}), true},
      {"not installed: a foreign value", lease, with(target_values, "ProxyServer", foreign), false},
      // Nothing written yet: a restore has nothing to write back.
      {"not installed: the user's options", lease, before, true},
      // Cut short between the writes of settings kept apart (the desktop's keys).
      {"not installed: the flags and the http proxy written", lease, with_options(before, part_way), true},
      {"not installed: a protocol's host written, not yet its port", lease, with_options(before, half_a_protocol),
       true},
      {"not installed: a protocol someone else set", lease, with_options(before, foreign_protocol), false},
      {"not installed: a mix with foreign flags", lease, with_options(before, foreign_flags), false},
      {"installed: part way is not what was installed", installed, with_options(target_values, part_way), false},
      {"restoring: part way back", restoring, with_options(target_values, part_way), true},
      {"restoring, never installed: part way back", restoring_without_installed, with_options(before, part_way), true},
      {"restoring: equal to installed", restoring, target_values, true},
      {"restoring: half-way back", restoring, half_way, true},
      {"restoring: back but for a value the user's options imply", restoring,
       with(before, "ProxyOverride", sp::options_to_registry_value(before.options, "ProxyOverride")), true},
      {"restoring: a foreign value", restoring, with(half_way, "ProxyOverride", foreign), false},
      {"restoring: foreign options", restoring, with_options(before, {1, u("x:1"), {}, {}}), false},
      // The restore of an install that failed after applying, cut short: the target is still in place.
      {"restoring, never installed: target in place", restoring_without_installed, target_values, true},
      {"restoring, never installed: half-way back", restoring_without_installed, half_way, true},
      {"restoring, never installed: target options, a foreign value", restoring_without_installed,
       with(target_values, "ProxyServer", foreign), false},
      // The restore writes the values after the options; finding one back already harms nothing.
      {"restoring: target options, one value back already", restoring,
       with(target_values, "ProxyEnable", before.values.at("ProxyEnable")), true},
  };
  for (const auto& c : cases) EXPECT_EQ(sp::live_settings_are_ours(c.lease, c.live, true), c.ours) << c.name;

  // WinINet writes its options whole: no change of ours leaves them part way.
  const Case whole[] = {
      {"installed: equal to installed", installed, target_values, true},
      {"not installed: target options, before's values", lease, with_options(before, lease.target), true},
      {"not installed: the user's options", lease, before, false},
      {"not installed: the flags and the http proxy written", lease, with_options(before, part_way), false},
      {"not installed: the user's proxy switched on", lease, with_options(before, options_with(3, "corp.example:3128")),
       false},
      {"restoring: equal to installed", restoring, target_values, true},
      {"restoring: half-way back", restoring, half_way, true},
      {"restoring: part way back", restoring, with_options(target_values, part_way), false},
      {"restoring: target options, one value back already", restoring,
       with(target_values, "ProxyEnable", before.values.at("ProxyEnable")), false},
      {"restoring, never installed: target in place", restoring_without_installed, target_values, true},
      {"restoring, never installed: half-way back", restoring_without_installed, half_way, true},
  };
  for (const auto& c : whole)
    EXPECT_EQ(sp::live_settings_are_ours(c.lease, c.live, false), c.ours) << "written whole, " << c.name;
}

TEST(ProxySettings, AChangeBySomeoneElseKeepsWhatTheyChangedAndGivesBackWhatStillHoldsTheTarget) {
  const auto before = users_options();  // "corp.example:3128" for every protocol
  const auto target = target_for("127.0.0.1:8080", before);
  auto options = [&](std::uint32_t flags, std::string_view server, std::u16string bypass) {
    return sp::Options{flags, u(server), std::move(bypass), before.pac_url};
  };
  const std::u16string ours(sp::lease_bypass);
  struct Case {
    const char* name;
    sp::Options live;
    sp::Options given_back;
  };
  const Case cases[] = {
      {"the proxy switched off", options(1, "http=127.0.0.1:8080;https=127.0.0.1:8080", ours),
       options(1, "corp.example:3128", u("*.corp"))},
      {"another http proxy, still switched on", options(3, "http=users.own:1;https=127.0.0.1:8080", ours),
       options(3, "http=users.own:1;https=corp.example:3128;ftp=corp.example:3128;socks=corp.example:3128",
               u("*.corp"))},
      {"only the https port", options(3, "http=127.0.0.1:8080;https=127.0.0.1:9443", ours),
       options(3, "http=corp.example:3128;https=127.0.0.1:9443;ftp=corp.example:3128;socks=corp.example:3128",
               u("*.corp"))},
      {"a socks proxy added", options(3, "http=127.0.0.1:8080;https=127.0.0.1:8080;socks=users.socks:1", ours),
       options(3, "http=corp.example:3128;https=corp.example:3128;ftp=corp.example:3128;socks=users.socks:1",
               u("*.corp"))},
      {"the bypass list", options(3, "http=127.0.0.1:8080;https=127.0.0.1:8080", u("intranet")),
       options(5, "corp.example:3128", u("intranet"))},
      {"nothing left on the target", options(1, "users.own:1", u("intranet")),
       options(1, "users.own:1", u("intranet"))},
  };
  for (const auto& c : cases) EXPECT_EQ(sp::give_back_untouched(c.live, before, target), c.given_back) << c.name;
}

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.seed_users_settings();
    original_ = world_.live();
  }
  void TearDown() override { fs::remove_all(world_.folder); }

  void policy(const reg::RegValue& value) {
    world_.memory.seed(reg::Root::local_machine, sp::policy_key, "ProxySettingsPerUser", value);
  }

  World world_{make_temp_folder()};
  sp::LeaseState state_ = world_.state();
  sp::Snapshot original_;
};

TEST_F(Settings, InstallPointsTheOptionsAtTheListenerAndRestorePutsTheUsersBackExactly) {
  EXPECT_EQ(original_.values.at("ProxyOverride"), std::nullopt);
  ASSERT_EQ(sp::proxy_install(state_, listener), ok);
  const auto live = world_.live();
  EXPECT_EQ(live.options, target_for(listener, users_options()));
  EXPECT_EQ(live.options.pac_url, u("http://wpad.example/proxy.pac")) << "kept, though the flags no longer use it";
  EXPECT_EQ(live.values.at("ProxyEnable"), (sp::RawValue{4, std::string("\x01\0\0\0", 4)}));
  ASSERT_TRUE(state_.lease && state_.lease->installed);
  EXPECT_EQ(*state_.lease->installed, live);
  EXPECT_EQ(sp::load_lease(world_.files, world_.lease_path()).value_or(std::nullopt), state_.lease)
      << "the file mirrors the lease";
  EXPECT_EQ(sp::installed_proxy_address(state_), std::string(listener));
  EXPECT_EQ(sp::verify_installed_proxy(state_, listener), ok);
  EXPECT_EQ(sp::verify_installed_proxy(state_, "127.0.0.1:8081"), failed(sp::ProxyFailure::listener_unusable));

  // The same listener again: nothing is written.
  world_.options.calls.clear();
  ASSERT_EQ(sp::proxy_install(state_, listener), ok);
  EXPECT_EQ(std::count(world_.options.calls.begin(), world_.options.calls.end(), wininet::Call::set), 0);

  // Another listener: the user's settings first, then a new install.
  ASSERT_EQ(sp::proxy_install(state_, "127.0.0.1:8081"), ok);
  EXPECT_EQ(state_.lease->before, original_);
  EXPECT_EQ(world_.live().options.server, u("http=127.0.0.1:8081;https=127.0.0.1:8081"));

  ASSERT_EQ(sp::system_proxy_restore(state_), ok);
  EXPECT_EQ(world_.live(), original_);
  EXPECT_FALSE(state_.lease);
  EXPECT_FALSE(world_.lease_file_exists());
  EXPECT_EQ(sp::system_proxy_restore(state_), ok) << "nothing left to restore";
}

TEST_F(Settings, AChangeBySomeoneElseIsLeftAloneAndSuspendsInstalls) {
  ASSERT_EQ(sp::proxy_install(state_, listener), ok);
  auto key = world_.memory.open_key(reg::Root::current_user, wininet::internet_settings_key, reg::Access::write);
  ASSERT_TRUE(key);
  ASSERT_TRUE(world_.memory.write_value(*key, "ProxyServer", reg::RegValue::text("users.own:8888")));
  const auto changed = world_.live();

  EXPECT_EQ(sp::verify_installed_proxy(state_, listener), failed(sp::ProxyFailure::external_change));
  EXPECT_TRUE(state_.suspended);
  EXPECT_FALSE(state_.lease);
  EXPECT_FALSE(world_.lease_file_exists());
  EXPECT_EQ(world_.live(), changed) << "the user's change stays";
  EXPECT_EQ(sp::proxy_install(state_, listener), failed(sp::ProxyFailure::external_change));
  EXPECT_EQ(sp::verify_installed_proxy(state_, listener), failed(sp::ProxyFailure::external_change));
}

TEST_F(Settings, ARestoreFindingTheUsersSettingsBackOnlyDropsTheLease) {
  ASSERT_EQ(sp::proxy_install(state_, listener), ok);
  ASSERT_TRUE(world_.modelled.set(users_options()));
  auto key = world_.memory.open_key(reg::Root::current_user, wininet::internet_settings_key, reg::Access::write);
  ASSERT_TRUE(world_.memory.delete_value(*key, "ProxyOverride"));
  ASSERT_EQ(world_.live(), original_);
  world_.options.calls.clear();
  EXPECT_EQ(sp::system_proxy_restore(state_), ok);
  EXPECT_EQ(std::count(world_.options.calls.begin(), world_.options.calls.end(), wininet::Call::set), 0);
  EXPECT_FALSE(world_.lease_file_exists());
}

// WinINet's options are written whole, so a change of ours cut short leaves
// the target or the user's options, never a mix of the two: a mix is someone
// else's. Here the user, while a lease was left by a crash, typed their own
// proxy into what the install had set and kept it switched on.
TEST_F(Settings, OptionsBetweenTheUsersAndTheTargetAreSomeoneElsesWhereTheyAreWrittenWhole) {
  struct Case {
    const char* name;
    std::function<void(sp::Lease&)> left;  // what the crash left on disk
  };
  const Case cases[] = {
      {"before the install was recorded", [](sp::Lease& lease) { lease.installed.reset(); }},
      {"as the restore began", [](sp::Lease& lease) { lease.restoring = true; }},
  };
  for (const auto& c : cases) {
    sp::LeaseState state = world_.state();
    ASSERT_EQ(sp::proxy_install(state, listener), ok) << c.name;
    auto left = *state.lease;
    c.left(left);
    ASSERT_EQ(sp::lease_write(world_.files, world_.lease_path(), left), ok) << c.name;
    auto users = left.target;
    users.server = users_options().server;
    ASSERT_TRUE(world_.modelled.set(users)) << c.name;
    const auto changed = world_.live();

    auto next = world_.state();
    next.lease = sp::load_lease(world_.files, next.lease_path).value_or(std::nullopt);
    EXPECT_EQ(sp::system_proxy_restore(next), failed(sp::ProxyFailure::external_change)) << c.name;
    EXPECT_EQ(world_.live(), changed) << c.name << ": the user's own proxy stays switched on";
    EXPECT_FALSE(world_.lease_file_exists()) << c.name;
    ASSERT_TRUE(world_.modelled.set(users_options())) << c.name;
  }
}

TEST_F(Settings, FailuresAfterTheFirstLeaseWritePutTheUsersSettingsBack) {
  struct Case {
    const char* name;
    std::function<void(World&)> fail;
    sp::ProxyStatus status;
  };
  const Case cases[] = {
      {"setting the options", [](World& w) { w.options.fail(wininet::Call::set, 1); },
       failed(sp::ProxyFailure::not_applied)},
      {"the refresh", [](World& w) { w.options.fail(wininet::Call::refresh, 1); },
       failed(sp::ProxyFailure::not_applied)},
      {"a plain value", [](World& w) { w.registry.fail(reg::Operation::write, 5, {}, "ProxyServer", 1); },
       failed(sp::ProxyFailure::not_applied)},
      {"the second lease write",
       [](World& w) {
         // The first write's move goes through; the second's fails.
         w.files.after_change = [&w, moves = 0]() mutable {
           if (++moves == 5) w.files.fail(steps::Step::move, ortavo::io::of_kind(ortavo::io::IoKind::other), 1);
         };
       },
       failed(sp::ProxyFailure::lease_error)},
  };
  for (const auto& c : cases) {
    sp::LeaseState state = world_.state();
    c.fail(world_);
    EXPECT_EQ(sp::proxy_install(state, listener), c.status) << c.name;
    world_.files.after_change = nullptr;
    EXPECT_EQ(world_.live(), original_) << c.name;
    EXPECT_FALSE(state.lease) << c.name;
    EXPECT_FALSE(world_.lease_file_exists()) << c.name;
  }

  // A lease that cannot be written changes nothing at all.
  sp::LeaseState state = world_.state();
  world_.files.fail(steps::Step::flush, ortavo::io::of_kind(ortavo::io::IoKind::other), 1);
  world_.options.calls.clear();
  EXPECT_EQ(sp::proxy_install(state, listener), failed(sp::ProxyFailure::lease_error));
  EXPECT_EQ(std::count(world_.options.calls.begin(), world_.options.calls.end(), wininet::Call::set), 0);
  EXPECT_FALSE(state.lease);
}

TEST_F(Settings, ARestoreThatFailsKeepsTheLeaseMarkedRestoringForTheNextAttempt) {
  ASSERT_EQ(sp::proxy_install(state_, listener), ok);
  world_.registry.fail(reg::Operation::write, 5, wininet::connections_key, "DefaultConnectionSettings", 1);
  EXPECT_EQ(sp::system_proxy_restore(state_), failed(sp::ProxyFailure::not_applied));
  ASSERT_TRUE(state_.lease);
  EXPECT_TRUE(state_.lease->restoring);
  EXPECT_TRUE((*sp::load_lease(world_.files, world_.lease_path()))->restoring);
  EXPECT_EQ(sp::system_proxy_restore(state_), ok);
  EXPECT_EQ(world_.live(), original_);
}

TEST_F(Settings, ThePolicyCanForbidPerUserSettings) {
  struct Case {
    const char* name;
    std::optional<reg::RegValue> value;
    sp::ProxyStatus status;
  };
  const Case cases[] = {
      {"DWORD 1", reg::RegValue::dword(1), ok},
      {"DWORD 0", reg::RegValue::dword(0), failed(sp::ProxyFailure::policy_forbids)},
      {"the text 1", reg::RegValue::text("1"), failed(sp::ProxyFailure::policy_forbids)},
      {"QWORD 1", reg::RegValue::qword(1), failed(sp::ProxyFailure::policy_forbids)},
  };
  EXPECT_EQ(sp::proxy_policy_per_user(world_.registry), ok) << "no policy key";
  world_.memory.seed_key(reg::Root::local_machine, sp::policy_key);
  EXPECT_EQ(sp::proxy_policy_per_user(world_.registry), ok) << "no policy value";
  for (const auto& c : cases) {
    policy(*c.value);
    EXPECT_EQ(sp::proxy_policy_per_user(world_.registry), c.status) << c.name;
  }
  policy(reg::RegValue::dword(0));
  world_.options.calls.clear();
  EXPECT_EQ(status_of(sp::system_proxy_capture_live(*world_.platform)), failed(sp::ProxyFailure::policy_forbids));
  EXPECT_EQ(sp::wininet_apply_options(*world_.platform, users_options()), failed(sp::ProxyFailure::policy_forbids));
  EXPECT_EQ(sp::proxy_install(state_, listener), failed(sp::ProxyFailure::policy_forbids));
  EXPECT_TRUE(world_.options.calls.empty()) << "nothing read or written";
  world_.registry.fail(reg::Operation::open, 5, sp::policy_key, {}, 1);
  EXPECT_EQ(sp::proxy_policy_per_user(world_.registry), failed(sp::ProxyFailure::unavailable));
}

TEST_F(Settings, ACaptureIsTrustedOnlyWithinItsLimitsAndWhenTwoReadsAgree) {
  auto server_of = [&](std::size_t units) {
    ASSERT_TRUE(world_.modelled.set({1, std::u16string(units, u'x'), {}, {}}));
  };
  server_of(32767);
  EXPECT_EQ(status_of(sp::system_proxy_capture_live(*world_.platform)), ok);
  server_of(32768);
  EXPECT_EQ(status_of(sp::system_proxy_capture_live(*world_.platform)), failed(sp::ProxyFailure::unavailable));
  server_of(1);

  auto connections = world_.memory.open_key(reg::Root::current_user, wininet::connections_key, reg::Access::write);
  ASSERT_TRUE(
      world_.memory.write_value(*connections, "SavedLegacySettings", reg::RegValue::binary(std::string(1048576, 'x'))));
  EXPECT_EQ(status_of(sp::system_proxy_capture_live(*world_.platform)), ok);
  ASSERT_TRUE(
      world_.memory.write_value(*connections, "SavedLegacySettings", reg::RegValue::binary(std::string(1048577, 'x'))));
  EXPECT_EQ(status_of(sp::system_proxy_capture_live(*world_.platform)), failed(sp::ProxyFailure::unavailable));
  ASSERT_TRUE(world_.memory.delete_value(*connections, "SavedLegacySettings"));

  // Someone writes between the two reads.
  world_.registry.fail(reg::Operation::read, 5, {}, "AutoConfigURL", 1);
  EXPECT_EQ(status_of(sp::system_proxy_capture_live(*world_.platform)), failed(sp::ProxyFailure::unavailable));
  world_.options.fail(wininet::Call::query, 1);
  EXPECT_EQ(status_of(sp::system_proxy_capture_live(*world_.platform)), failed(sp::ProxyFailure::unavailable));
  world_.registry.fail(reg::Operation::open, 5, wininet::connections_key, {}, 1);
  EXPECT_EQ(status_of(sp::system_proxy_capture_live(*world_.platform)), failed(sp::ProxyFailure::unavailable));
}

}  // namespace
