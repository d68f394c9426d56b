#pragma once
// The current user's proxy settings as the system-proxy task sees them: the
// four per-connection options and the six registry values beside them, the
// live capture that is trusted only when two reads agree, the tests that tell
// whether the live settings are still the ones the host put there, and the
// three operations the task runs (install, verify, restore). Everything here
// runs with the manager's mutex held.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_steps.hpp"
#include "platform/registry.hpp"
#include "platform/wininet.hpp"
#include "system_proxy/lease.hpp"

namespace ortavo_app::system_proxy {

// What the settings work asks of the operating system.
struct ProxyPlatform {
  ortavo::platform::registry::Registry& registry;
  ortavo::platform::wininet::ProxyOptions& options;
  ortavo::platform::file_steps::FileSteps& files;
  std::shared_ptr<void> owner;  // keeps the three alive when they were made for the platform
};

// The manager's state behind its mutex.
struct LeaseState {
  std::optional<std::filesystem::path> lease_path;  // none without an application data folder
  std::optional<Lease> lease;
  bool suspended = false;
  std::shared_ptr<ProxyPlatform> platform;
};

inline constexpr std::string_view policy_key =
    "Software\\Policies\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline constexpr std::size_t max_option_units = 32767;

ProxyStatus proxy_policy_per_user(ortavo::platform::registry::Registry& registry);
ProxyResult<Options> wininet_query_options(ProxyPlatform& platform);
ProxyStatus wininet_apply_options(ProxyPlatform& platform, const Options& options);
// None inside: the value does not exist.
ProxyResult<std::optional<RawValue>> registry_value_read(ortavo::platform::registry::Registry& registry,
                                                         const ortavo::platform::registry::Key& key,
                                                         std::string_view name);
ProxyResult<std::map<std::string, std::optional<RawValue>>> registry_capture_snapshot(
    ortavo::platform::registry::Registry& registry);
ProxyStatus registry_restore_snapshot(ProxyPlatform& platform,
                                      const std::map<std::string, std::optional<RawValue>>& values);
ProxyResult<Snapshot> system_proxy_capture_live(ProxyPlatform& platform);

bool proxy_options_eq(const Options& a, const Options& b);
std::optional<RawValue> options_to_registry_value(const Options& options, std::string_view name);
bool snapshot_matches_options(const Lease& lease, const Snapshot& live);
// Whether every part of `live` (the flags, each protocol's host and port, the
// bypass list, the configuration address) holds its value in `a` or in `b`:
// what a change from one to the other leaves wherever it was cut short, even
// where the settings are several keys written one at a time.
bool options_mix_of(const Options& live, const Options& a, const Options& b);
// Whether the live settings are the host's by the lease's state. Options
// `edited_apart` (see ProxyOptions) may be any mix of the user's and the
// target (`options_mix_of`) part way into a change; WinINet's, written whole,
// are the one or the other.
bool live_settings_are_ours(const Lease& lease, const Snapshot& live, bool edited_apart);
// What someone else's change leaves where the options are edited apart: each
// group (the flags, each protocol's proxy, the bypass list, the configuration
// address) that still holds the target's value gets the one from before back,
// and every other group keeps its live value; the flags stay as they are when
// a proxy address was changed, so that the new address is in use.
Options give_back_untouched(const Options& live, const Options& before, const Options& target);

std::optional<std::string> installed_proxy_address(const LeaseState& state);
ProxyStatus proxy_install(LeaseState& state, std::string_view listener);
ProxyStatus verify_installed_proxy(LeaseState& state, std::string_view listener);
ProxyStatus system_proxy_restore(LeaseState& state);

}  // namespace ortavo_app::system_proxy
