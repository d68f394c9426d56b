#pragma once
// A private proxy-settings world for one test: the stand-in registry in
// memory, the modelled options on it, the lease folder on disk, each behind
// its fault layer, and the lease state that the operations work on.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include "common/utf16.hpp"
#include "platform/file_steps.hpp"
#include "platform/registry.hpp"
#include "platform/registry_faults.hpp"
#include "platform/wininet.hpp"
#include "system_proxy/settings.hpp"
#include "tests/support/scratch.hpp"

namespace ortavo::platform::wininet {

// Options in failure messages, texts as UTF-8 where they have a UTF-8 form.
inline void PrintTo(const PerConnectionOptions& options, std::ostream* out) {
  auto text = [](const std::u16string& units) { return ortavo::utf16::to_utf8(units).value_or("<not UTF-16>"); };
  *out << "{flags " << options.flags << ", server \"" << text(options.server) << "\", bypass \"" << text(options.bypass)
       << "\", pac_url \"" << text(options.pac_url) << "\"}";
}

}  // namespace ortavo::platform::wininet

namespace ortavo_app::system_proxy {

inline void PrintTo(ProxyFailure failure, std::ostream* out) {
  static constexpr std::string_view names[] = {"unavailable",     "not_applied",    "lease_error",
                                               "external_change", "policy_forbids", "listener_unusable"};
  const auto index = static_cast<std::size_t>(failure);
  *out << (index < std::size(names) ? names[index] : std::string_view("<unknown failure>"));
}

inline void PrintTo(const ProxyStatus& status, std::ostream* out) {
  if (status) {
    *out << "ok";
    return;
  }
  *out << "failed: ";
  PrintTo(status.error(), out);
}

}  // namespace ortavo_app::system_proxy

namespace proxy_test {

namespace reg = ortavo::platform::registry;
namespace wininet = ortavo::platform::wininet;
namespace steps = ortavo::platform::file_steps;
namespace sp = ortavo_app::system_proxy;

inline std::u16string u(std::string_view text) { return ortavo::utf16::from_utf8(text); }

// Outcomes as the expectations compare them.
inline const sp::ProxyStatus ok{};
inline sp::ProxyStatus failed(sp::ProxyFailure failure) { return sp::Failed{failure}; }
template <class T>
sp::ProxyStatus status_of(const sp::ProxyResult<T>& result) {
  return result ? ok : failed(result.error());
}

// In memory where the machine has such a folder: the crash sweep flushes thousands of files.
inline std::filesystem::path make_temp_folder() {
  return test_support::make_scratch_folder("ortavo-proxy", test_support::Place::memory);
}

// The user's own settings before the host touches them: a manual proxy that
// is switched off, an automatic configuration address, a connection record
// that Windows keeps, and no ProxyOverride value.
inline sp::Options users_options() {
  return {wininet::proxy_type_direct | wininet::proxy_type_auto_proxy_url, u("corp.example:3128"), u("*.corp"),
          u("http://wpad.example/proxy.pac")};
}

struct World {
  explicit World(std::filesystem::path folder_) : folder(std::move(folder_)) {}
  World(const World&) = delete;

  std::filesystem::path folder;
  reg::MemoryRegistry memory;
  reg::FaultyRegistry registry{memory};
  wininet::ModelledProxyOptions modelled{registry};
  wininet::FaultyProxyOptions options{modelled};
  steps::FaultyFileSteps files;
  std::shared_ptr<sp::ProxyPlatform> platform =
      std::make_shared<sp::ProxyPlatform>(sp::ProxyPlatform{registry, options, files, nullptr});

  std::filesystem::path lease_path() const { return folder / "OrtaVo" / "system-proxy-lease-v1.json"; }

  sp::LeaseState state() const { return sp::LeaseState{lease_path(), std::nullopt, false, platform}; }

  void seed_users_settings() {
    ASSERT_TRUE(modelled.set(users_options()));
    auto overrides = memory.open_key(reg::Root::current_user, wininet::internet_settings_key, reg::Access::write);
    ASSERT_TRUE(overrides);
    ASSERT_TRUE(memory.delete_value(*overrides, "ProxyOverride"));
    auto connections = memory.create_key(reg::Root::current_user, wininet::connections_key);
    ASSERT_TRUE(connections);
    ASSERT_TRUE(memory.write_value(*connections, "SavedLegacySettings",
                                   reg::RegValue::binary(std::string("\x46\0\0\0\x07", 5))));
  }

  // What a trusted capture sees now.
  sp::Snapshot live() {
    auto captured = sp::system_proxy_capture_live(*platform);
    EXPECT_EQ(status_of(captured), ok);
    return captured.value_or(sp::Snapshot{});
  }

  bool lease_file_exists() const { return std::filesystem::exists(lease_path()); }
};

// A complete snapshot of the given options as the modelled options would store them.
inline sp::Snapshot snapshot_of(const sp::Options& options) {
  sp::Snapshot snapshot{options, {}};
  for (auto name : sp::snapshot_names) snapshot.values.emplace(name, sp::options_to_registry_value(options, name));
  snapshot.values["Connections/DefaultConnectionSettings"] = sp::RawValue{3, wininet::encode_options(options)};
  snapshot.values["Connections/SavedLegacySettings"] = std::nullopt;
  return snapshot;
}

inline sp::Options target_for(std::string_view listener, const sp::Options& before) {
  const std::string server = "http=" + std::string(listener) + ";https=" + std::string(listener);
  return {3, u(server), std::u16string(sp::lease_bypass), before.pac_url};
}

inline sp::Lease valid_lease() {
  sp::Lease lease;
  lease.before = snapshot_of(users_options());
  lease.target = target_for("127.0.0.1:8080", users_options());
  return lease;
}

}  // namespace proxy_test
