// The web views' network guard on GTK: a loopback proxy that the web context sends every connection through,
// and that opens a tunnel only to the admitted origins. WebKit follows redirects itself (a WebSocket handshake
// answered 302 is followed without asking anyone, and an upload's cross-origin preflight goes out before the
// web process hears of the redirect), so the guard stands where the connections leave, not in the page.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "shell/egress.hpp"

namespace ortavo::shell::gtk {

class EgressTunnel {
 public:
  // `wait_s`: how long a peer may take to send its request head, and the far side to accept the connection.
  explicit EgressTunnel(std::vector<NetworkOrigin> admitted, unsigned wait_s = 15);
  ~EgressTunnel();
  EgressTunnel(const EgressTunnel&) = delete;
  EgressTunnel& operator=(const EgressTunnel&) = delete;

  // Listens on a loopback port of its own; answers the proxy address for the web context ("http://127.0.0.1:N").
  std::expected<std::string, std::string> listen();

 private:
  std::vector<NetworkOrigin> admitted_;
  unsigned wait_s_;
  GSocketService* service_ = nullptr;
};

}  // namespace ortavo::shell::gtk
