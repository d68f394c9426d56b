#pragma once
// The lease: the host's record, in memory and in "system-proxy-lease-v1.json",
// of what the user's proxy settings were and what the host set, kept from
// before a change until the user's settings are back, so that a start after
// a crash can put them back. Its records, their JSON form, the checks a lease
// must pass, and the file's writing, removal and loading.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "platform/file_steps.hpp"
#include "platform/wininet.hpp"

namespace ortavo_app::system_proxy {

// Why a step of the system-proxy work failed. Only an external change is
// shown apart; every other failure is an apply or a restore that failed.
enum class ProxyFailure : std::uint8_t {
  unavailable,        // the settings could not be read, or two reads disagreed
  not_applied,        // writing or refreshing the settings failed
  lease_error,        // the lease file could not be written, removed or read
  external_change,    // someone else changed the settings the host put there
  policy_forbids,     // the machine's policy keeps proxy settings per machine
  listener_unusable,  // the engine's listener is not one the proxy may point at
};

// A step's outcome: done, or why not.
using ProxyStatus = std::expected<void, ProxyFailure>;
template <class T>
using ProxyResult = std::expected<T, ProxyFailure>;
using Failed = std::unexpected<ProxyFailure>;

// The four per-connection options; texts as the code units Windows gave.
using Options = ortavo::platform::wininet::PerConnectionOptions;

struct RawValue {
  std::uint32_t kind = 0;
  std::string bytes;  // at most max_value_bytes
  friend bool operator==(const RawValue&, const RawValue&) = default;
};

inline constexpr std::size_t max_value_bytes = 1048576;
inline constexpr std::uint64_t max_lease_bytes = 8388608;

// The six snapshot names in capture and restore order.
inline constexpr std::string_view snapshot_names[] = {
    "ProxyEnable",
    "ProxyServer",
    "ProxyOverride",
    "AutoConfigURL",
    "Connections/DefaultConnectionSettings",
    "Connections/SavedLegacySettings",
};
inline constexpr std::string_view connections_prefix = "Connections/";

struct Snapshot {
  Options options;
  std::map<std::string, std::optional<RawValue>> values;  // ordered by the names' bytes
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

struct Lease {
  std::uint32_t version = 1;
  Snapshot before;
  Options target;
  std::optional<Snapshot> installed;
  bool restoring = false;
  friend bool operator==(const Lease&, const Lease&) = default;
};

inline constexpr std::u16string_view lease_bypass = u"<local>;localhost;127.0.0.1;[::1]";

// The compact JSON forms, members in the order of the records.
std::string proxy_options_to_json(const Options& options);
std::string snapshot_to_json(const Snapshot& snapshot);
std::string lease_to_json(const Lease& lease);

// Strict reading: members in any order, unknown ones skipped, none twice or
// missing ("installed" may be missing), every number in its field's range;
// each record also as an array of its members' values in order.
std::optional<Options> proxy_options_from_json(const ortavo::json::Value& value);
std::optional<Snapshot> snapshot_from_json(const ortavo::json::Value& value);
std::optional<Lease> lease_from_json(const ortavo::json::Value& value);
// The whole file's text; repeated members anywhere refuse it.
std::optional<Lease> lease_parse(std::string_view text);

bool snapshot_is_complete(const Snapshot& snapshot);
bool lease_is_valid(const Lease& lease);
Lease lease_clone(const Lease& lease);

struct LoopbackListener {
  std::uint16_t port = 0;
  std::string text() const;  // "127.0.0.1:<port>"
  friend bool operator==(const LoopbackListener&, const LoopbackListener&) = default;
};

// Exactly "127.0.0.1:" followed by 1 to 65535 in plain decimal, with the
// required port when one is given.
std::optional<LoopbackListener> parse_loopback_listener(std::string_view text,
                                                        std::optional<std::uint64_t> required_port = std::nullopt);

// The file operations, each under the manager's mutex. Every failure is a lease error.
ProxyStatus lease_write(ortavo::platform::file_steps::FileSteps& files,
                        const std::optional<std::filesystem::path>& lease_path, const Lease& lease);
ProxyStatus lease_remove(ortavo::platform::file_steps::FileSteps& files,
                         const std::optional<std::filesystem::path>& lease_path);

// None: there is no lease file.
ProxyResult<std::optional<Lease>> load_lease(ortavo::platform::file_steps::FileSteps& files,
                                             const std::optional<std::filesystem::path>& lease_path);

// "<lease path>.tmp": the extension "json" becomes "json.tmp".
std::filesystem::path lease_temporary_path(const std::filesystem::path& lease_path);

}  // namespace ortavo_app::system_proxy
