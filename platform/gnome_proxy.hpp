// The desktop's own proxy settings, GSettings "org.gnome.system.proxy" with
// its children "http", "https", "ftp" and "socks" (what GNOME, its browsers
// and most GTK programs follow), seen as WinINet's per-connection options:
//
//   flags    "none" 1; "manual" 3; "auto" 5 with a configuration address, 9 without
//   server   "http=host:port;https=host:port;ftp=host:port;socks=host:port", each
//            protocol whose host or port is set, in that order
//   bypass   "ignore-hosts" joined with ";"
//   pac_url  "autoconfig-url"
//
// Setting writes them back (a protocol the text does not name gets an empty
// host and port 0) as one change set, which dconf and the keyfile backend
// store whole. It writes only the keys whose value changes, and a key that
// goes back to its default is reset, so that setting what a query gave puts
// back exactly what was there; the keys the options do not hold
// (authentication, "use-same-proxy") are never written. Every GSettings call
// is made on one settings thread. The registry gets the same values as the
// modelled options write.
#pragma once

#include <memory>

#include "platform/gsettings_thread.hpp"
#include "platform/registry.hpp"
#include "platform/wininet.hpp"

namespace ortavo::platform::gnome_proxy {

inline constexpr const char* schema_id = "org.gnome.system.proxy";

// Whether the schema is installed where GSettings looks for schemas.
bool schema_installed();

// The desktop's settings through the backend of the settings thread given.
std::unique_ptr<wininet::ProxyOptions> make_gnome_proxy_options(registry::Registry& registry,
                                                                std::shared_ptr<gsettings::SettingsThread> thread);

// The desktop's settings where the schema is installed (through a private
// instance of the backend GSettings chooses, as every GSettings program's
// settings are, on a settings thread of their own), else the modelled options.
std::unique_ptr<wininet::ProxyOptions> make_desktop_proxy_options(registry::Registry& registry);

}  // namespace ortavo::platform::gnome_proxy
