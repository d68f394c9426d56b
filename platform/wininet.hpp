// WinINet's per-connection proxy options of the current user's default (LAN)
// connection, as the host reads and sets them, with the two notifications
// that make programs take a change (settings changed, refresh).
//
// The stand-in keeps the options where Windows keeps them, in the value
// "DefaultConnectionSettings" of the Internet Settings\Connections key (as a
// record of its own: four little-endian 32-bit numbers and texts: 1, flags,
// then per text its length in code units followed by its UTF-16LE units for
// the server, the bypass list and the configuration address), and a change
// writes the four plain values beside it as Windows does: ProxyEnable
// (REG_DWORD, 1 while the flags hold PROXY_TYPE_PROXY), ProxyServer,
// ProxyOverride and AutoConfigURL (REG_SZ, the texts with a closing NUL).
// The options go first, so a change cut short leaves the values behind them.
//
// Where the desktop's GNOME proxy settings are installed, the options are the
// desktop's own (see gnome_proxy.hpp) and the registry is written beside them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/registry.hpp"

namespace ortavo::platform::wininet {

inline constexpr std::uint32_t proxy_type_direct = 1;
inline constexpr std::uint32_t proxy_type_proxy = 2;
inline constexpr std::uint32_t proxy_type_auto_proxy_url = 4;
inline constexpr std::uint32_t proxy_type_auto_detect = 8;

inline constexpr std::string_view internet_settings_key =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline constexpr std::string_view connections_key =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
inline constexpr std::string_view default_connection_value = "DefaultConnectionSettings";

struct PerConnectionOptions {
  std::uint32_t flags = proxy_type_direct;
  std::u16string server;
  std::u16string bypass;
  std::u16string pac_url;
  friend bool operator==(const PerConnectionOptions&, const PerConnectionOptions&) = default;
};

// One protocol's proxy in the server text.
struct ProxyEndpoint {
  std::u16string host;
  int port = 0;  // 0 when the text has none, or not a number from 0 to 65535
  friend bool operator==(const ProxyEndpoint&, const ProxyEndpoint&) = default;
};

// The protocols a proxy server text names, in the order it is written.
inline constexpr std::array<std::u16string_view, 4> proxy_protocols{u"http", u"https", u"ftp", u"socks"};

// The proxies of a server text by protocol: "http=host:port;https=host:port"
// names one per entry, and an entry without "=" is the proxy of every one of
// `proxy_protocols`; a later entry overrides an earlier one. A protocol the
// text does not name is absent.
std::map<std::u16string, ProxyEndpoint> proxy_endpoints(std::u16string_view server);

// The server text of proxies by protocol, each whose host or port is set, as
// "protocol=host:port" joined with ";": `proxy_protocols` first in their
// order, then any other by name.
std::u16string proxy_server_text(const std::map<std::u16string, ProxyEndpoint>& endpoints);

enum class Call { query, set, settings_changed, refresh };

class ProxyOptions {
 public:
  virtual ~ProxyOptions() = default;
  // InternetQueryOptionW for the four options; none when the call fails.
  virtual std::optional<PerConnectionOptions> query() = 0;
  // InternetSetOptionW for the four options; false when the call fails.
  virtual bool set(const PerConnectionOptions& options) = 0;
  virtual bool settings_changed() = 0;
  virtual bool refresh() = 0;
  // Whether the options are separate settings that a user changes one at a
  // time (the desktop's are), rather than one set written whole (WinINet's).
  virtual bool edited_apart() const { return false; }
};

// The record kept in "DefaultConnectionSettings", and back (none for bytes
// that are not one).
std::string encode_options(const PerConnectionOptions& options);
std::optional<PerConnectionOptions> decode_options(std::string_view bytes);

// The four plain values a change writes, by value name, in writing order.
void write_plain_values(registry::Registry& registry, const PerConnectionOptions& options, bool& ok);

// The modelled options on a registry. Without the value the connection is
// direct with empty texts, as on a fresh Windows account.
class ModelledProxyOptions : public ProxyOptions {
 public:
  explicit ModelledProxyOptions(registry::Registry& registry) : registry_(registry) {}
  std::optional<PerConnectionOptions> query() override;
  bool set(const PerConnectionOptions& options) override;
  bool settings_changed() override { return true; }
  bool refresh() override { return true; }

 private:
  registry::Registry& registry_;
};

// Options that fail on demand, over others: a failure set for a call answers
// it (the next `times` calls, or every call when negative) without reaching
// the inner options. `after_change` runs after each set or notification that
// went through.
class FaultyProxyOptions : public ProxyOptions {
 public:
  explicit FaultyProxyOptions(ProxyOptions& inner) : inner_(inner) {}
  void fail(Call call, int times = -1) { failures_[call] = times; }
  void heal() { failures_.clear(); }
  std::function<void()> after_change;
  // Every call made, failed ones included.
  std::vector<Call> calls;

  std::optional<PerConnectionOptions> query() override;
  bool set(const PerConnectionOptions& options) override;
  bool settings_changed() override;
  bool refresh() override;
  bool edited_apart() const override { return inner_.edited_apart(); }

 private:
  bool failing(Call call);
  bool changed(bool ok);

  ProxyOptions& inner_;
  std::map<Call, int> failures_;
};

}  // namespace ortavo::platform::wininet
