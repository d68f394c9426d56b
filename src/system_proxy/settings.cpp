#include "system_proxy/settings.hpp"

#include <set>

#include "common/utf16.hpp"

namespace ortavo_app::system_proxy {

namespace reg = ortavo::platform::registry;
namespace wininet = ortavo::platform::wininet;

namespace {

using Values = std::map<std::string, std::optional<RawValue>>;

bool names_connection_value(std::string_view name) { return name.starts_with(connections_prefix); }

std::string_view key_of(std::string_view name) {
  return names_connection_value(name) ? wininet::connections_key : wininet::internet_settings_key;
}

std::string_view value_name_of(std::string_view name) {
  return names_connection_value(name) ? name.substr(connections_prefix.size()) : name;
}

// The key for reading: none when it does not exist, unavailable for any other failure.
ProxyResult<std::optional<reg::Key>> open_for_reading(reg::Registry& registry, std::string_view path) {
  auto key = registry.open_key(reg::Root::current_user, path, reg::Access::read);
  if (key) return *key;
  if (key.error().status == reg::status_not_found) return std::nullopt;
  return Failed{ProxyFailure::unavailable};
}

RawValue text_value(std::u16string_view units) {
  return RawValue{static_cast<std::uint32_t>(reg::ValueType::sz),
                  ortavo::utf16::to_bytes_le(units) + std::string(2, '\0')};
}

bool same_entry(const std::optional<RawValue>& a, const std::optional<RawValue>& b) { return a == b; }

std::optional<RawValue> entry(const Values& values, const std::string& name) {
  auto it = values.find(name);
  return it == values.end() ? std::nullopt : it->second;
}

using Endpoints = std::map<std::u16string, wininet::ProxyEndpoint>;

wininet::ProxyEndpoint endpoint_in(const Endpoints& endpoints, const std::u16string& protocol) {
  auto it = endpoints.find(protocol);
  return it == endpoints.end() ? wininet::ProxyEndpoint{} : it->second;
}

// Every protocol any of the three names.
std::set<std::u16string> protocols_in(const Endpoints& a, const Endpoints& b, const Endpoints& c) {
  std::set<std::u16string> out;
  for (const auto* endpoints : {&a, &b, &c})
    for (const auto& [protocol, endpoint] : *endpoints) out.insert(protocol);
  return out;
}

template <class T>
bool one_of(const T& value, const T& a, const T& b) {
  return value == a || value == b;
}

// The external-change step of install, verify and restore: the lease is let
// go and the other program's settings stay as they are. Where the options are
// edited apart, what the change left untouched goes back first, while the
// lease is still on disk: a crash in between gives it back at the next start.
ProxyStatus give_up_lease(LeaseState& state, const Snapshot& live) {
  state.suspended = true;
  if (!state.lease_path) return Failed{ProxyFailure::lease_error};
  if (state.lease && state.platform->options.edited_apart()) {
    const Options back = give_back_untouched(live.options, state.lease->before.options, state.lease->target);
    if (back != live.options)
      if (auto applied = wininet_apply_options(*state.platform, back); !applied) return applied;
  }
  if (!lease_remove(state.platform->files, state.lease_path)) return Failed{ProxyFailure::lease_error};
  state.lease.reset();
  return Failed{ProxyFailure::external_change};
}

}  // namespace

ProxyStatus proxy_policy_per_user(reg::Registry& registry) {
  auto key = registry.open_key(reg::Root::local_machine, policy_key, reg::Access::read);
  if (!key) {
    if (key.error().status == reg::status_not_found) return {};
    return Failed{ProxyFailure::unavailable};
  }
  auto value = registry_value_read(registry, *key, "ProxySettingsPerUser");
  if (!value) return Failed{ProxyFailure::unavailable};
  if (!*value) return {};
  const RawValue expected{static_cast<std::uint32_t>(reg::ValueType::dword), std::string("\x01\0\0\0", 4)};
  if (**value != expected) return Failed{ProxyFailure::policy_forbids};
  return {};
}

ProxyResult<Options> wininet_query_options(ProxyPlatform& platform) {
  auto options = platform.options.query();
  if (!options) return Failed{ProxyFailure::unavailable};
  // The query buffer holds 32767 units and the closing NUL.
  for (const auto* text : {&options->server, &options->bypass, &options->pac_url}) {
    if (text->size() > max_option_units) return Failed{ProxyFailure::unavailable};
  }
  return std::move(*options);
}

ProxyStatus wininet_apply_options(ProxyPlatform& platform, const Options& options) {
  if (auto policy = proxy_policy_per_user(platform.registry); !policy) return policy;
  if (!platform.options.set(options)) return Failed{ProxyFailure::not_applied};
  if (!platform.options.settings_changed() || !platform.options.refresh()) return Failed{ProxyFailure::not_applied};
  return {};
}

ProxyResult<std::optional<RawValue>> registry_value_read(reg::Registry& registry, const reg::Key& key,
                                                         std::string_view name) {
  auto value = registry.read_value(key, name);
  if (!value) {
    if (value.error().status == reg::status_not_found) return std::nullopt;
    return Failed{ProxyFailure::unavailable};
  }
  std::string bytes = value->windows_bytes();
  if (bytes.size() > max_value_bytes) return Failed{ProxyFailure::unavailable};
  return RawValue{static_cast<std::uint32_t>(value->type), std::move(bytes)};
}

ProxyResult<Values> registry_capture_snapshot(reg::Registry& registry) {
  auto settings = open_for_reading(registry, wininet::internet_settings_key);
  if (!settings) return Failed{settings.error()};
  auto connections = open_for_reading(registry, wininet::connections_key);
  if (!connections) return Failed{connections.error()};
  Values values;
  for (auto name : snapshot_names) {
    const auto& key = names_connection_value(name) ? *connections : *settings;
    if (!key) {
      values.emplace(name, std::nullopt);
      continue;
    }
    auto value = registry_value_read(registry, *key, value_name_of(name));
    if (!value) return Failed{value.error()};
    values.emplace(name, std::move(*value));
  }
  return values;
}

ProxyStatus registry_restore_snapshot(ProxyPlatform& platform, const Values& values) {
  if (auto policy = proxy_policy_per_user(platform.registry); !policy) return policy;
  if (values.empty()) return Failed{ProxyFailure::lease_error};
  auto& registry = platform.registry;
  for (auto name : snapshot_names) {
    auto it = values.find(std::string(name));
    if (it == values.end()) return Failed{ProxyFailure::lease_error};
    const auto value_name = value_name_of(name);
    if (!it->second) {
      auto key = registry.open_key(reg::Root::current_user, key_of(name), reg::Access::write);
      if (!key) {
        if (key.error().status == reg::status_not_found) continue;
        return Failed{ProxyFailure::unavailable};
      }
      auto deleted = registry.delete_value(*key, value_name);
      if (!deleted && deleted.error().status != reg::status_not_found) return Failed{ProxyFailure::not_applied};
      continue;
    }
    auto key = registry.create_key(reg::Root::current_user, key_of(name));
    if (!key) return Failed{ProxyFailure::not_applied};
    if (!registry.write_value(*key, value_name, reg::RegValue::from_windows(it->second->kind, it->second->bytes)))
      return Failed{ProxyFailure::not_applied};
  }
  if (!platform.options.settings_changed() || !platform.options.refresh()) return Failed{ProxyFailure::not_applied};
  return {};
}

ProxyResult<Snapshot> system_proxy_capture_live(ProxyPlatform& platform) {
  if (auto policy = proxy_policy_per_user(platform.registry); !policy) return Failed{policy.error()};
  auto options_a = wininet_query_options(platform);
  if (!options_a) return Failed{options_a.error()};
  auto values_a = registry_capture_snapshot(platform.registry);
  if (!values_a) return Failed{values_a.error()};
  auto options_b = wininet_query_options(platform);
  if (!options_b) return Failed{options_b.error()};
  if (!proxy_options_eq(*options_a, *options_b)) return Failed{ProxyFailure::unavailable};
  auto values_b = registry_capture_snapshot(platform.registry);
  if (!values_b) return Failed{values_b.error()};
  if (*values_a != *values_b) return Failed{ProxyFailure::unavailable};
  return Snapshot{std::move(*options_a), std::move(*values_a)};
}

bool proxy_options_eq(const Options& a, const Options& b) { return a == b; }

std::optional<RawValue> options_to_registry_value(const Options& options, std::string_view name) {
  if (name == "ProxyEnable") {
    // PROXY_TYPE_PROXY is the value 2.
    const char enabled = (options.flags & wininet::proxy_type_proxy) != 0 ? 1 : 0;
    return RawValue{static_cast<std::uint32_t>(reg::ValueType::dword), std::string{enabled, 0, 0, 0}};
  }
  if (name == "ProxyServer") return text_value(options.server);
  if (name == "ProxyOverride") return text_value(options.bypass);
  if (name == "AutoConfigURL") return text_value(options.pac_url);
  return std::nullopt;
}

bool snapshot_matches_options(const Lease& lease, const Snapshot& live) {
  for (const auto& [name, value] : live.values) {
    if (names_connection_value(name)) continue;
    if (same_entry(value, entry(lease.before.values, name))) continue;
    if (value && value == options_to_registry_value(lease.target, name)) continue;
    return false;
  }
  return true;
}

bool options_mix_of(const Options& live, const Options& a, const Options& b) {
  if (!one_of(live.flags, a.flags, b.flags) || !one_of(live.bypass, a.bypass, b.bypass) ||
      !one_of(live.pac_url, a.pac_url, b.pac_url))
    return false;
  const auto now = wininet::proxy_endpoints(live.server);
  const auto from = wininet::proxy_endpoints(a.server);
  const auto to = wininet::proxy_endpoints(b.server);
  // A protocol's host and port count apart: they are two keys on the desktop.
  for (const auto& protocol : protocols_in(now, from, to)) {
    const auto endpoint = endpoint_in(now, protocol);
    if (!one_of(endpoint.host, endpoint_in(from, protocol).host, endpoint_in(to, protocol).host) ||
        !one_of(endpoint.port, endpoint_in(from, protocol).port, endpoint_in(to, protocol).port))
      return false;
  }
  return true;
}

namespace {

// Each value not under "Connections/" is one that a restore of the lease may
// have left: a restore writes the values after the options, and an install
// that failed may have left the target's.
bool values_part_way_back(const Lease& lease, const Snapshot& live) {
  for (const auto& [name, value] : live.values) {
    if (names_connection_value(name)) continue;
    if (same_entry(value, entry(lease.before.values, name))) continue;
    if (lease.installed && same_entry(value, entry(lease.installed->values, name))) continue;
    if (value && value == options_to_registry_value(lease.target, name)) continue;
    if (value && value == options_to_registry_value(lease.before.options, name)) continue;
    return false;
  }
  return true;
}

}  // namespace

bool live_settings_are_ours(const Lease& lease, const Snapshot& live, bool edited_apart) {
  if (!lease.restoring && lease.installed) return live == *lease.installed;
  if (edited_apart) {
    // Options part way between the user's and the target are a change of ours cut short, either way.
    if (!options_mix_of(live.options, lease.before.options, lease.target)) return false;
    return lease.restoring ? values_part_way_back(lease, live) : snapshot_matches_options(lease, live);
  }
  // Options written whole are the target's, or in a restore the user's again: a mix is someone else's.
  const bool target_in_place = proxy_options_eq(live.options, lease.target) && snapshot_matches_options(lease, live);
  if (!lease.restoring) return target_in_place;
  if (lease.installed && live == *lease.installed) return true;
  // An install that failed after applying, whose restore was then cut short,
  // leaves the target in place with no installed record: still ours.
  if (!lease.installed && target_in_place) return true;
  return proxy_options_eq(live.options, lease.before.options) && values_part_way_back(lease, live);
}

Options give_back_untouched(const Options& live, const Options& before, const Options& target) {
  Options out = live;
  auto give_back = [](auto& field, const auto& was, const auto& ours) {
    if (field == ours) field = was;
  };
  // Someone who typed a proxy address of their own meant to use it: the proxy stays switched on.
  if (live.server == target.server) give_back(out.flags, before.flags, target.flags);
  give_back(out.bypass, before.bypass, target.bypass);
  give_back(out.pac_url, before.pac_url, target.pac_url);
  auto now = wininet::proxy_endpoints(live.server);
  const auto was = wininet::proxy_endpoints(before.server);
  const auto ours = wininet::proxy_endpoints(target.server);
  bool changed = false;
  for (const auto& protocol : protocols_in(now, was, ours)) {
    const auto endpoint = endpoint_in(now, protocol);
    if (endpoint != endpoint_in(ours, protocol) || endpoint == endpoint_in(was, protocol)) continue;
    now[protocol] = endpoint_in(was, protocol);
    changed = true;
  }
  // The user's own text where it all went back: the same proxies may be written more than one way.
  if (changed) out.server = now == was ? before.server : wininet::proxy_server_text(now);
  return out;
}

std::optional<std::string> installed_proxy_address(const LeaseState& state) {
  if (!state.lease) return std::nullopt;
  auto server = ortavo::utf16::to_utf8(state.lease->target.server);
  if (!server || !server->starts_with("http=")) return std::nullopt;
  const auto rest = server->substr(5);
  return rest.substr(0, rest.find(';'));
}

ProxyStatus verify_installed_proxy(LeaseState& state, std::string_view listener) {
  if (state.suspended) return Failed{ProxyFailure::external_change};
  if (!state.lease) return {};
  if (!state.lease->installed) return Failed{ProxyFailure::lease_error};
  auto live = system_proxy_capture_live(*state.platform);
  if (!live) return Failed{live.error()};
  if (*live != *state.lease->installed) return give_up_lease(state, *live);
  if (installed_proxy_address(state) != listener) return Failed{ProxyFailure::listener_unusable};
  return {};
}

ProxyStatus proxy_install(LeaseState& state, std::string_view listener) {
  if (state.suspended) return Failed{ProxyFailure::external_change};
  auto& platform = *state.platform;
  if (state.lease) {
    if (!state.lease->installed || state.lease->restoring) {
      if (auto restored = system_proxy_restore(state); !restored) return restored;
    } else {
      auto live = system_proxy_capture_live(platform);
      if (!live) return Failed{live.error()};
      if (*live != *state.lease->installed) return give_up_lease(state, *live);
      if (installed_proxy_address(state) == listener) return {};
      if (auto restored = system_proxy_restore(state); !restored) return restored;
    }
  }
  auto before = system_proxy_capture_live(platform);
  if (!before) return Failed{before.error()};
  const std::string server = "http=" + std::string(listener) + ";https=" + std::string(listener);
  Lease lease;
  lease.target = Options{3, ortavo::utf16::from_utf8(server), std::u16string(lease_bypass), before->options.pac_url};
  lease.before = std::move(*before);
  if (auto written = lease_write(platform.files, state.lease_path, lease); !written) return written;
  state.lease = lease;

  // From here on every failure puts the user's settings back (as far as it can).
  if (auto applied = wininet_apply_options(platform, lease.target); !applied) {
    (void)system_proxy_restore(state);
    return applied;
  }
  auto live = system_proxy_capture_live(platform);
  if (!live) {
    (void)system_proxy_restore(state);
    return Failed{live.error()};
  }
  if (!proxy_options_eq(live->options, lease.target)) {
    (void)system_proxy_restore(state);
    return Failed{ProxyFailure::not_applied};
  }
  Lease installed = lease_clone(lease);
  installed.installed = std::move(*live);
  if (auto written = lease_write(platform.files, state.lease_path, installed); !written) {
    (void)system_proxy_restore(state);
    return written;
  }
  state.lease = std::move(installed);
  return {};
}

ProxyStatus system_proxy_restore(LeaseState& state) {
  if (!state.lease) return {};
  Lease lease = lease_clone(*state.lease);
  if (lease.version != 1) return Failed{ProxyFailure::lease_error};
  auto& platform = *state.platform;
  auto live = system_proxy_capture_live(platform);
  if (!live) return Failed{live.error()};
  if (*live == lease.before) {
    if (!lease_remove(platform.files, state.lease_path)) return Failed{ProxyFailure::lease_error};
    state.lease.reset();
    return {};
  }
  if (!live_settings_are_ours(lease, *live, platform.options.edited_apart())) return give_up_lease(state, *live);
  lease.restoring = true;
  if (auto written = lease_write(platform.files, state.lease_path, lease); !written) return written;
  state.lease = lease;
  if (auto applied = wininet_apply_options(platform, lease.before.options); !applied) return applied;
  if (auto restored = registry_restore_snapshot(platform, lease.before.values); !restored) return restored;
  auto after = system_proxy_capture_live(platform);
  if (!after) return Failed{after.error()};
  if (*after != lease.before) return Failed{ProxyFailure::not_applied};
  if (!lease_remove(platform.files, state.lease_path)) return Failed{ProxyFailure::lease_error};
  state.lease.reset();
  return {};
}

}  // namespace ortavo_app::system_proxy
