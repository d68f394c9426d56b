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

  struct Proxy {
    std::string address;       // for the web context: "http://127.0.0.1:N"
    std::string listen_error;  // why the tunnel does not listen; empty when it does
  };
  // Listens on a loopback port of its own (`port`, or any free one for 0) and answers its proxy address. When
  // it cannot listen, the address answered is a loopback port that this object holds without listening, where
  // every connection is refused: the web views then reach no network at all, rather than all of it, and
  // everything the shell serves them still works. An error only when there is neither.
  std::expected<Proxy, std::string> listen(std::uint16_t port = 0);

 private:
  std::expected<std::string, std::string> hold_refusing_port();

  std::vector<NetworkOrigin> admitted_;
  unsigned wait_s_;
  GSocketService* service_ = nullptr;
  GSocket* refuser_ = nullptr;  // bound, never listening
};

}  // namespace ortavo::shell::gtk
