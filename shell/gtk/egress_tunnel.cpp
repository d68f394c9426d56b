#include "shell/gtk/egress_tunnel.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace ortavo::shell::gtk {
namespace {

// A tunnel request is one short head; anything longer is not one.
constexpr std::size_t head_limit = 8192;
// Connections served at once: the chat socket, a few uploads and downloads.
constexpr int worker_limit = 32;

bool write_all(GOutputStream* out, std::string_view text) {
  return g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr);
}

// Reads the request head up to its empty line, all of it within `wait_s` (a peer that sends a byte now and
// then must not hold a worker for longer); whatever came after the head belongs to the tunnel.
bool read_head(GSocket* socket, GInputStream* in, unsigned wait_s, std::string& head, std::string& rest) {
  const gint64 deadline = g_get_monotonic_time() + gint64(wait_s) * G_USEC_PER_SEC;
  char buffer[1024];
  while (head.size() < head_limit) {
    const gint64 left = deadline - g_get_monotonic_time();
    if (left <= 0 || !g_socket_condition_timed_wait(socket, G_IO_IN, left, nullptr, nullptr)) return false;
    const gssize got = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0) return false;
    head.append(buffer, std::size_t(got));
    if (const auto end = head.find("\r\n\r\n"); end != std::string::npos) {
      rest = head.substr(end + 4);
      head.resize(end + 4);
      return true;
    }
  }
  return false;
}

// Carries bytes both ways until either side ends, on a loop of this worker thread's own.
void relay(GIOStream* page_side, GIOStream* far_side) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  g_io_stream_splice_async(
      page_side, far_side, GIOStreamSpliceFlags(G_IO_STREAM_SPLICE_CLOSE_STREAM1 | G_IO_STREAM_SPLICE_CLOSE_STREAM2),
      G_PRIORITY_DEFAULT, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer loop) {
        g_io_stream_splice_finish(result, nullptr);
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

struct Rules {
  std::vector<NetworkOrigin> admitted;
  unsigned wait_s;
};

// An IPv4 socket address as the kernel's table of TCP sockets writes it: "0100007F:1F90".
std::string kernel_form(GSocketAddress* address) {
  GInetAddress* host = g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(address));
  std::uint32_t raw = 0;
  if (g_inet_address_get_native_size(host) == sizeof raw) std::memcpy(&raw, g_inet_address_to_bytes(host), sizeof raw);
  char text[16];
  std::snprintf(text, sizeof text, "%08X:%04X", raw,
                unsigned(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(address))));
  return text;
}

// Whether the peer is a program of the user this process runs as. Any user of the machine may connect to a
// loopback port; to the others the tunnel is no relay, and they cannot take up its workers for long.
bool own_user(GSocket* socket) {
  GSocketAddress* peer = g_socket_get_remote_address(socket, nullptr);
  GSocketAddress* local = g_socket_get_local_address(socket, nullptr);
  gchar* table = nullptr;
  std::optional<unsigned> owner;
  if (peer && local && g_file_get_contents("/proc/net/tcp", &table, nullptr, nullptr))
    owner = tcp_peer_owner(table, kernel_form(peer), kernel_form(local));
  g_free(table);
  if (peer) g_object_unref(peer);
  if (local) g_object_unref(local);
  return owner == unsigned(getuid());
}

void serve(GSocketConnection* connection, const Rules& rules) {
  GIOStream* page_side = G_IO_STREAM(connection);
  GOutputStream* to_page = g_io_stream_get_output_stream(page_side);
  GSocket* socket = g_socket_connection_get_socket(connection);
  if (!own_user(socket)) return;
  // A peer that never finishes its head must not hold a worker; the tunnel itself may idle (the chat socket
  // pings every 20 s), so neither of its sockets keeps a timeout.
  g_socket_set_timeout(socket, rules.wait_s);
  std::string head, rest;
  if (!read_head(socket, g_io_stream_get_input_stream(page_side), rules.wait_s, head, rest)) return;
  g_socket_set_timeout(socket, 0);
  const auto target = tunnel_target(head);
  if (!target || !admits(rules.admitted, *target)) {
    write_all(to_page, "HTTP/1.1 403 Forbidden\r\ncontent-length: 0\r\nconnection: close\r\n\r\n");
    return;
  }
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, rules.wait_s);
  // Asked for by its https address, the desktop's proxy settings route it as they routed the web view's own
  // connections before the guard stood between (an address without a scheme would always go direct).
  const bool literal = target->host.find(':') != std::string::npos;
  const std::string address =
      "https://" + (literal ? "[" + target->host + "]" : target->host) + ":" + std::to_string(target->port);
  GSocketConnection* far = g_socket_client_connect_to_uri(client, address.c_str(), target->port, nullptr, nullptr);
  g_object_unref(client);
  if (!far) {
    write_all(to_page, "HTTP/1.1 502 Bad Gateway\r\ncontent-length: 0\r\nconnection: close\r\n\r\n");
    return;
  }
  g_socket_set_timeout(g_socket_connection_get_socket(far), 0);
  if (write_all(to_page, "HTTP/1.1 200 Connection established\r\n\r\n") &&
      write_all(g_io_stream_get_output_stream(G_IO_STREAM(far)), rest))
    relay(page_side, G_IO_STREAM(far));
  g_object_unref(far);
}

GSocketAddress* loopback_address(std::uint16_t port) {
  GInetAddress* host = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(host, port);
  g_object_unref(host);
  return address;
}

// The web context's proxy address for a bound loopback address (which it takes).
std::string proxy_address(GSocketAddress* bound) {
  const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace

std::expected<std::string, std::string> EgressTunnel::hold_refusing_port() {
  GError* error = nullptr;
  refuser_ = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
  GSocketAddress* address = loopback_address(0);
  GSocketAddress* bound = nullptr;
  // Bound without SO_REUSEADDR, nobody else can take the port while it is held.
  const bool held = refuser_ && g_socket_bind(refuser_, address, FALSE, &error) &&
                    (bound = g_socket_get_local_address(refuser_, &error)) != nullptr;
  g_object_unref(address);
  if (!held) {
    std::string text = error ? error->message : "no port";
    g_clear_error(&error);
    return std::unexpected(text);
  }
  return proxy_address(bound);
}

EgressTunnel::EgressTunnel(std::vector<NetworkOrigin> admitted, unsigned wait_s)
    : admitted_(std::move(admitted)), wait_s_(wait_s) {}

EgressTunnel::~EgressTunnel() {
  if (refuser_) {
    g_socket_close(refuser_, nullptr);
    g_object_unref(refuser_);
  }
  if (!service_) return;
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_object_unref(service_);
}

std::expected<EgressTunnel::Proxy, std::string> EgressTunnel::listen(std::uint16_t port) {
  service_ = g_threaded_socket_service_new(worker_limit);
  GSocketAddress* address = loopback_address(port);
  GSocketAddress* bound = nullptr;
  GError* error = nullptr;
  const bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                                       G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error);
  g_object_unref(address);
  if (!listening) {
    std::string text = error ? error->message : "no port";
    g_clear_error(&error);
    auto refusing = hold_refusing_port();
    if (!refusing) return std::unexpected(text + "; " + refusing.error());
    return Proxy{*refusing, text};
  }
  const std::string proxy = proxy_address(bound);
  // Workers may outlive this object (a tunnel still open when the shell goes): they see a copy of the rules
  // that lives as long as the service's handler does.
  g_signal_connect_data(
      service_, "run",
      G_CALLBACK(+[](GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer rules) -> gboolean {
        serve(connection, *static_cast<const Rules*>(rules));
        return TRUE;
      }),
      new Rules{admitted_, wait_s_}, +[](gpointer rules, GClosure*) { delete static_cast<Rules*>(rules); },
      GConnectFlags(0));
  g_socket_service_start(service_);
  return Proxy{proxy, ""};
}

}  // namespace ortavo::shell::gtk
