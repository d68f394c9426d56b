// Where the web views may reach the network. Every connection of theirs goes through a loopback tunnel that
// the shell keeps (the web views' proxy), and the tunnel opens only to the admitted origins: a redirect to
// any other origin needs a tunnel of its own, which is refused before a byte reaches that origin.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ortavo::shell {

// A host and port that web views may open connections to ("support.ortavo.example", 443).
struct NetworkOrigin {
  std::string host;  // lower case; an IPv6 address without its brackets
  std::uint16_t port = 443;
  bool operator==(const NetworkOrigin&) const = default;
};

// A port number written in decimal digits alone, 1 to 65535; nothing for any other text.
std::optional<std::uint16_t> parse_port(std::string_view digits);

// The origin that a proxy request head asks a tunnel to ("CONNECT host:port HTTP/1.1", then header lines, up
// to the empty line); nothing for any other request, such as a plain "GET http://..." through the proxy.
std::optional<NetworkOrigin> tunnel_target(std::string_view request_head);

// Whether the tunnel may open to `target`: exactly one of the admitted origins, the host compared without case.
bool admits(std::span<const NetworkOrigin> admitted, const NetworkOrigin& target);

// Who owns the TCP socket at `peer` that is connected to `local` (both as the kernel's table writes them,
// "0100007F:1F90"), read from that table (the text of /proc/net/tcp): its user id, or nothing when the table
// holds no such socket. The tunnel serves only its own user: to anyone else on the machine it is no relay.
std::optional<unsigned> tcp_peer_owner(std::string_view tcp_table, std::string_view peer, std::string_view local);

}  // namespace ortavo::shell
