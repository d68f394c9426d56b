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
// host and port 0) and leaves the keys the options do not hold
// (authentication, "use-same-proxy") alone, so that setting what a query
// gave restores the desktop's settings exactly. The registry gets the same
// values as the modelled options write.
#pragma once

#include <memory>

#include "platform/registry.hpp"
#include "platform/wininet.hpp"

struct _GSettingsBackend;  // GIO's GSettingsBackend

namespace ortavo::platform::gnome_proxy {

inline constexpr const char* schema_id = "org.gnome.system.proxy";

// Whether the schema is installed where GSettings looks for schemas.
bool schema_installed();

// The desktop's settings through GSettings' default backend (GSETTINGS_BACKEND
// chooses it, as for every GSettings program), or through the backend given
// (a GSettingsBackend*; tests give a private keyfile one).
std::unique_ptr<wininet::ProxyOptions> make_gnome_proxy_options(registry::Registry& registry,
                                                                ::_GSettingsBackend* backend = nullptr);

// The desktop's settings where the schema is installed, else the modelled options.
std::unique_ptr<wininet::ProxyOptions> make_desktop_proxy_options(registry::Registry& registry);

}  // namespace ortavo::platform::gnome_proxy
