#include "platform/gnome_proxy.hpp"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <array>
#include <charconv>
#include <mutex>
#include <string>
#include <vector>

#include "common/utf16.hpp"

namespace ortavo::platform::gnome_proxy {

namespace {

constexpr std::array<const char*, 4> protocols{"http", "https", "ftp", "socks"};

struct Unref {
  void operator()(GSettings* settings) const { g_object_unref(settings); }
};
using SettingsPtr = std::unique_ptr<GSettings, Unref>;

std::string take_string(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  for (;;) {
    const auto end = text.find(separator);
    out.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

struct HostPort {
  std::string host;
  int port = 0;
};

HostPort host_port(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return {std::string(text), 0};
  int port = 0;
  const auto digits = text.substr(colon + 1);
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (error != std::errc() || end != digits.data() + digits.size() || port < 0 || port > 65535) port = 0;
  return {std::string(text.substr(0, colon)), port};
}

class GnomeProxyOptions : public wininet::ProxyOptions {
 public:
  GnomeProxyOptions(registry::Registry& registry, GSettingsBackend* backend) : registry_(registry), backend_(backend) {
    if (backend_) g_object_ref(backend_);
  }
  ~GnomeProxyOptions() override {
    root_.reset();
    for (auto& child : children_) child.reset();
    if (backend_) g_object_unref(backend_);
  }
  GnomeProxyOptions(const GnomeProxyOptions&) = delete;
  GnomeProxyOptions& operator=(const GnomeProxyOptions&) = delete;

  std::optional<wininet::PerConnectionOptions> query() override {
    if (!open()) return std::nullopt;
    wininet::PerConnectionOptions options;
    const std::string mode = take_string(g_settings_get_string(root_.get(), "mode"));
    const std::string pac = take_string(g_settings_get_string(root_.get(), "autoconfig-url"));
    if (mode == "manual")
      options.flags = wininet::proxy_type_direct | wininet::proxy_type_proxy;
    else if (mode == "auto")
      options.flags = wininet::proxy_type_direct |
                      (pac.empty() ? wininet::proxy_type_auto_detect : wininet::proxy_type_auto_proxy_url);
    std::string server;
    for (std::size_t i = 0; i < protocols.size(); ++i) {
      const std::string host = take_string(g_settings_get_string(children_[i].get(), "host"));
      const int port = g_settings_get_int(children_[i].get(), "port");
      if (host.empty() && port == 0) continue;
      if (!server.empty()) server += ';';
      server += std::string(protocols[i]) + "=" + host + ":" + std::to_string(port);
    }
    std::string bypass;
    gchar** hosts = g_settings_get_strv(root_.get(), "ignore-hosts");
    for (gchar** host = hosts; host && *host; ++host) {
      if (host != hosts) bypass += ';';
      bypass += *host;
    }
    g_strfreev(hosts);
    options.server = utf16::from_utf8(server);
    options.bypass = utf16::from_utf8(bypass);
    options.pac_url = utf16::from_utf8(pac);
    return options;
  }

  bool set(const wininet::PerConnectionOptions& options) override {
    if (!open()) return false;
    auto server = utf16::to_utf8(options.server);
    auto bypass = utf16::to_utf8(options.bypass);
    auto pac = utf16::to_utf8(options.pac_url);
    if (!server || !bypass || !pac) return false;

    std::array<std::optional<HostPort>, protocols.size()> hosts;
    for (const auto& entry : split(*server, ';')) {
      const auto equals = entry.find('=');
      if (equals == std::string::npos) {
        // One proxy for every protocol.
        for (auto& slot : hosts) slot = host_port(entry);
        continue;
      }
      for (std::size_t i = 0; i < protocols.size(); ++i)
        if (entry.substr(0, equals) == protocols[i]) hosts[i] = host_port(std::string_view(entry).substr(equals + 1));
    }
    const char* mode = "none";
    if (options.flags & wininet::proxy_type_proxy)
      mode = "manual";
    else if (options.flags & (wininet::proxy_type_auto_proxy_url | wininet::proxy_type_auto_detect))
      mode = "auto";

    // Each object's keys change together when it applies.
    g_settings_delay(root_.get());
    for (auto& child : children_) g_settings_delay(child.get());
    bool ok = true;
    for (std::size_t i = 0; i < protocols.size(); ++i) {
      const HostPort entry = hosts[i].value_or(HostPort{});
      ok &= g_settings_set_string(children_[i].get(), "host", entry.host.c_str()) != FALSE;
      ok &= g_settings_set_int(children_[i].get(), "port", entry.port) != FALSE;
    }
    std::vector<std::string> ignore = split(*bypass, ';');
    std::vector<const gchar*> list;
    for (const auto& host : ignore) list.push_back(host.c_str());
    list.push_back(nullptr);
    ok &= g_settings_set_strv(root_.get(), "ignore-hosts", list.data()) != FALSE;
    ok &= g_settings_set_string(root_.get(), "autoconfig-url", pac->c_str()) != FALSE;
    // The mode last: programs that follow it see the hosts already in place.
    for (auto& child : children_) g_settings_apply(child.get());
    ok &= g_settings_set_string(root_.get(), "mode", mode) != FALSE;
    g_settings_apply(root_.get());
    g_settings_sync();
    if (!ok) return false;

    // The registry's values, as on Windows.
    wininet::ModelledProxyOptions modelled(registry_);
    return modelled.set(options);
  }

  bool settings_changed() override {
    g_settings_sync();
    return true;
  }
  bool refresh() override { return true; }

 private:
  bool open() {
    std::call_once(opened_, [this] {
      root_.reset(backend_ ? g_settings_new_with_backend(schema_id, backend_) : g_settings_new(schema_id));
      for (std::size_t i = 0; i < protocols.size(); ++i)
        children_[i].reset(g_settings_get_child(root_.get(), protocols[i]));
    });
    for (const auto& child : children_)
      if (!child) return false;
    return root_ != nullptr;
  }

  registry::Registry& registry_;
  GSettingsBackend* backend_;
  std::once_flag opened_;
  SettingsPtr root_;
  std::array<SettingsPtr, protocols.size()> children_;
};

}  // namespace

bool schema_installed() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, schema_id, TRUE);
  if (!schema) return false;
  bool complete = true;
  for (const char* child : protocols) {
    const std::string id = std::string(schema_id) + "." + child;
    GSettingsSchema* child_schema = g_settings_schema_source_lookup(source, id.c_str(), TRUE);
    if (!child_schema)
      complete = false;
    else
      g_settings_schema_unref(child_schema);
  }
  g_settings_schema_unref(schema);
  return complete;
}

std::unique_ptr<wininet::ProxyOptions> make_gnome_proxy_options(registry::Registry& registry,
                                                                GSettingsBackend* backend) {
  return std::make_unique<GnomeProxyOptions>(registry, backend);
}

std::unique_ptr<wininet::ProxyOptions> make_desktop_proxy_options(registry::Registry& registry) {
  if (schema_installed()) return make_gnome_proxy_options(registry);
  return std::make_unique<wininet::ModelledProxyOptions>(registry);
}

}  // namespace ortavo::platform::gnome_proxy
