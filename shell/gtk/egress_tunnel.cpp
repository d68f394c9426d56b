#include "shell/gtk/egress_tunnel.hpp"

#include <memory>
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

// Reads the request head up to its empty line; whatever came after it belongs to the tunnel.
bool read_head(GInputStream* in, std::string& head, std::string& rest) {
  char buffer[1024];
  while (head.size() < head_limit) {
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

void serve(GSocketConnection* connection, const Rules& rules) {
  GIOStream* page_side = G_IO_STREAM(connection);
  GOutputStream* to_page = g_io_stream_get_output_stream(page_side);
  // A peer that never finishes its head must not hold a worker; the tunnel itself may idle (the chat socket
  // pings every 20 s), so neither of its sockets keeps a timeout.
  GSocket* socket = g_socket_connection_get_socket(connection);
  g_socket_set_timeout(socket, rules.wait_s);
  std::string head, rest;
  if (!read_head(g_io_stream_get_input_stream(page_side), head, rest)) return;
  g_socket_set_timeout(socket, 0);
  const auto target = tunnel_target(head);
  if (!target || !admits(rules.admitted, *target)) {
    write_all(to_page, "HTTP/1.1 403 Forbidden\r\ncontent-length: 0\r\nconnection: close\r\n\r\n");
    return;
  }
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, rules.wait_s);
  GSocketConnection* far =
      g_socket_client_connect_to_host(client, target->host.c_str(), target->port, nullptr, nullptr);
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

}  // namespace

EgressTunnel::EgressTunnel(std::vector<NetworkOrigin> admitted, unsigned wait_s)
    : admitted_(std::move(admitted)), wait_s_(wait_s) {}

EgressTunnel::~EgressTunnel() {
  if (!service_) return;
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_object_unref(service_);
}

std::expected<std::string, std::string> EgressTunnel::listen() {
  service_ = g_threaded_socket_service_new(worker_limit);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* bound = nullptr;
  GError* error = nullptr;
  const bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                                       G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error);
  g_object_unref(address);
  g_object_unref(loopback);
  if (!listening) {
    std::string text = error ? error->message : "no port";
    g_clear_error(&error);
    return std::unexpected(text);
  }
  const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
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
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace ortavo::shell::gtk
