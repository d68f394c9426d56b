#include "platform/gnome_proxy.hpp"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/utf16.hpp"

namespace ortavo::platform::gnome_proxy {

namespace {

constexpr std::array<const char*, 4> protocols{"http", "https", "ftp", "socks"};
static_assert(protocols.size() == wininet::proxy_protocols.size());

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using SettingsPtr = std::unique_ptr<GSettings, Unref>;

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Holds the reference a call gave, floating or not.
VariantPtr owned(GVariant* value) { return VariantPtr(value ? g_variant_take_ref(value) : nullptr); }

std::string take_string(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// The schema's object and its children's, over one backend; made on the
// settings thread and dropped there. A delayed root gathers what is set on
// it and on its children into one change set.
struct ProxySettings {
  ProxySettings(GSettingsBackend* backend, bool delayed) : root(g_settings_new_with_backend(schema_id, backend)) {
    if (delayed) g_settings_delay(root.get());
    for (std::size_t i = 0; i < protocols.size(); ++i)
      children[i].reset(g_settings_get_child(root.get(), protocols[i]));
  }
  SettingsPtr root;
  std::array<SettingsPtr, protocols.size()> children;
};

// One key's wanted value; `protocol` is an index into `protocols`, or none for the root's keys.
struct Wanted {
  std::optional<std::size_t> protocol;
  const char* key;
  VariantPtr value;
};

class GnomeProxyOptions : public wininet::ProxyOptions {
 public:
  GnomeProxyOptions(registry::Registry& registry, std::shared_ptr<gsettings::SettingsThread> thread)
      : registry_(registry), thread_(std::move(thread)) {}

  std::optional<wininet::PerConnectionOptions> query() override {
    wininet::PerConnectionOptions options;
    thread_->run([&](GSettingsBackend* backend) {
      ProxySettings settings(backend, false);
      const std::string mode = take_string(g_settings_get_string(settings.root.get(), "mode"));
      const std::string pac = take_string(g_settings_get_string(settings.root.get(), "autoconfig-url"));
      if (mode == "manual")
        options.flags = wininet::proxy_type_direct | wininet::proxy_type_proxy;
      else if (mode == "auto")
        options.flags = wininet::proxy_type_direct |
                        (pac.empty() ? wininet::proxy_type_auto_detect : wininet::proxy_type_auto_proxy_url);
      std::map<std::u16string, wininet::ProxyEndpoint> endpoints;
      for (std::size_t i = 0; i < protocols.size(); ++i) {
        GSettings* child = settings.children[i].get();
        endpoints[std::u16string(wininet::proxy_protocols[i])] = {
            utf16::from_utf8(take_string(g_settings_get_string(child, "host"))), g_settings_get_int(child, "port")};
      }
      std::string bypass;
      gchar** hosts = g_settings_get_strv(settings.root.get(), "ignore-hosts");
      for (gchar** host = hosts; host && *host; ++host) {
        if (host != hosts) bypass += ';';
        bypass += *host;
      }
      g_strfreev(hosts);
      options.server = wininet::proxy_server_text(endpoints);
      options.bypass = utf16::from_utf8(bypass);
      options.pac_url = utf16::from_utf8(pac);
    });
    return options;
  }

  bool set(const wininet::PerConnectionOptions& options) override {
    auto wanted = wanted_keys(options);
    if (!wanted) return false;
    bool ok = true;
    thread_->run([&](GSettingsBackend* backend) { ok = write(backend, *wanted); });
    if (!ok) return false;

    // The registry's values, as on Windows.
    wininet::ModelledProxyOptions modelled(registry_);
    return modelled.set(options);
  }

  bool settings_changed() override {
    thread_->run(gsettings::sync_backend);
    return true;
  }
  bool refresh() override { return true; }
  bool edited_apart() const override { return true; }

 private:
  // Every key the options hold, with its value; none when a text has no UTF-8 form.
  static std::optional<std::vector<Wanted>> wanted_keys(const wininet::PerConnectionOptions& options) {
    auto bypass = utf16::to_utf8(options.bypass);
    auto pac = utf16::to_utf8(options.pac_url);
    if (!bypass || !pac) return std::nullopt;
    const char* mode = "none";
    if (options.flags & wininet::proxy_type_proxy)
      mode = "manual";
    else if (options.flags & (wininet::proxy_type_auto_proxy_url | wininet::proxy_type_auto_detect))
      mode = "auto";

    std::vector<Wanted> wanted;
    wanted.push_back({std::nullopt, "mode", owned(g_variant_new_string(mode))});
    wanted.push_back({std::nullopt, "autoconfig-url", owned(g_variant_new_string(pac->c_str()))});
    std::vector<std::string> ignore;
    for (std::string_view rest = *bypass; !bypass->empty();) {
      const auto end = rest.find(';');
      ignore.emplace_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    std::vector<const gchar*> list;
    for (const auto& host : ignore) list.push_back(host.c_str());
    wanted.push_back(
        {std::nullopt, "ignore-hosts", owned(g_variant_new_strv(list.data(), static_cast<gssize>(list.size())))});
    const auto endpoints = wininet::proxy_endpoints(options.server);
    for (std::size_t i = 0; i < protocols.size(); ++i) {
      auto it = endpoints.find(std::u16string(wininet::proxy_protocols[i]));
      const wininet::ProxyEndpoint endpoint = it == endpoints.end() ? wininet::ProxyEndpoint{} : it->second;
      auto host = utf16::to_utf8(endpoint.host);
      if (!host) return std::nullopt;
      wanted.push_back({i, "host", owned(g_variant_new_string(host->c_str()))});
      wanted.push_back({i, "port", owned(g_variant_new_int32(endpoint.port))});
    }
    return wanted;
  }

  // Writes the keys whose value changes as one change set and reads them back.
  static bool write(GSettingsBackend* backend, const std::vector<Wanted>& wanted) {
    ProxySettings settings(backend, true);
    auto object = [&](const Wanted& key) {
      return key.protocol ? settings.children[*key.protocol].get() : settings.root.get();
    };
    bool ok = true;
    bool changed = false;
    for (const auto& key : wanted) {
      GSettings* holder = object(key);
      if (g_variant_equal(owned(g_settings_get_value(holder, key.key)).get(), key.value.get())) continue;
      changed = true;
      auto fallback = owned(g_settings_get_default_value(holder, key.key));
      if (fallback && g_variant_equal(fallback.get(), key.value.get()))
        g_settings_reset(holder, key.key);
      else
        ok &= g_settings_set_value(holder, key.key, key.value.get()) != FALSE;
    }
    if (!changed) return true;
    g_settings_apply(settings.root.get());
    gsettings::sync_backend(backend);
    // A change set the backend refused leaves the old values, and says so nowhere else.
    for (const auto& key : wanted)
      ok &= g_variant_equal(owned(g_settings_get_value(object(key), key.key)).get(), key.value.get()) != FALSE;
    return ok;
  }

  registry::Registry& registry_;
  std::shared_ptr<gsettings::SettingsThread> thread_;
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
                                                                std::shared_ptr<gsettings::SettingsThread> thread) {
  return std::make_unique<GnomeProxyOptions>(registry, std::move(thread));
}

std::unique_ptr<wininet::ProxyOptions> make_desktop_proxy_options(registry::Registry& registry) {
  if (!schema_installed()) return std::make_unique<wininet::ModelledProxyOptions>(registry);
  return make_gnome_proxy_options(registry, std::make_shared<gsettings::SettingsThread>(gsettings::default_backend()));
}

}  // namespace ortavo::platform::gnome_proxy
