// The web views' network guard over real loopback sockets: it opens a tunnel only to an admitted origin, refuses
// anything else before touching that origin, and carries bytes both ways for as long as the tunnel lives.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "shell/gtk/egress_tunnel.hpp"

using ortavo::shell::NetworkOrigin;
using ortavo::shell::gtk::EgressTunnel;

namespace {

// A socket that closes itself.
struct Fd {
  int fd = -1;
  explicit Fd(int value) : fd(value) {}
  Fd(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::uint16_t port_of(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// A loopback listener on a port of its own.
Fd listener() {
  Fd socket(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(socket.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(socket.fd, 4), 0);
  return Fd(std::exchange(socket.fd, -1));
}

Fd dial(std::uint16_t port) {
  Fd socket(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(socket.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  timeval limit{10, 0};  // a safety net only: every read below expects an answer
  ::setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return Fd(std::exchange(socket.fd, -1));
}

void send_text(int fd, std::string_view text) {
  ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
}

// Reads until `size` bytes came or the peer ended.
std::string receive(int fd, std::size_t size) {
  std::string text;
  char buffer[256];
  while (text.size() < size) {
    const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, size - text.size()), 0);
    if (got <= 0) break;
    text.append(buffer, std::size_t(got));
  }
  return text;
}

bool has_pending_connection(int listening) {
  pollfd poll_fd{listening, POLLIN, 0};
  return ::poll(&poll_fd, 1, 200) > 0;
}

// The tunnel's listener takes connections on the default main context, which the shell's loop runs.
class EgressTunnelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop_ = g_main_loop_new(nullptr, FALSE);
    thread_ = std::thread([this] { g_main_loop_run(loop_); });
  }
  void TearDown() override {
    tunnel_.reset();
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
  }
  std::uint16_t start(std::vector<NetworkOrigin> admitted) {
    tunnel_ = std::make_unique<EgressTunnel>(std::move(admitted), 1);
    auto proxy = tunnel_->listen();
    EXPECT_TRUE(proxy.has_value());
    EXPECT_TRUE(proxy->starts_with("http://127.0.0.1:")) << *proxy;
    return std::uint16_t(std::stoi(proxy->substr(proxy->rfind(':') + 1)));
  }

  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::unique_ptr<EgressTunnel> tunnel_;
};

constexpr std::string_view refused = "HTTP/1.1 403 Forbidden\r\n";
constexpr std::string_view opened = "HTTP/1.1 200 Connection established\r\n\r\n";

}  // namespace

TEST_F(EgressTunnelTest, RefusesEveryOtherOriginBeforeReachingIt) {
  Fd admitted = listener(), other = listener();
  const std::uint16_t proxy = start({{"127.0.0.1", port_of(admitted.fd)}});
  const std::string heads[] = {
      "CONNECT 127.0.0.1:" + std::to_string(port_of(other.fd)) + " HTTP/1.1\r\n\r\n",
      "GET http://127.0.0.1:" + std::to_string(port_of(admitted.fd)) + "/ HTTP/1.1\r\n\r\n",
      "CONNECT localhost:" + std::to_string(port_of(admitted.fd)) + " HTTP/1.1\r\n\r\n",
  };
  for (const auto& head : heads) {
    Fd page = dial(proxy);
    send_text(page.fd, head);
    EXPECT_EQ(receive(page.fd, refused.size()), refused) << head;
  }
  EXPECT_FALSE(has_pending_connection(other.fd));
  EXPECT_FALSE(has_pending_connection(admitted.fd));
}

TEST_F(EgressTunnelTest, CarriesBytesBothWaysAlsoAfterAnIdlePause) {
  Fd far_listener = listener();
  const std::uint16_t proxy = start({{"127.0.0.1", port_of(far_listener.fd)}});
  Fd page = dial(proxy);
  send_text(page.fd, "CONNECT 127.0.0.1:" + std::to_string(port_of(far_listener.fd)) + " HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_EQ(receive(page.fd, opened.size()), opened);
  ASSERT_TRUE(has_pending_connection(far_listener.fd));
  Fd far(::accept(far_listener.fd, nullptr, nullptr));

  send_text(page.fd, "hello");
  EXPECT_EQ(receive(far.fd, 5), "hello");
  send_text(far.fd, "back");
  EXPECT_EQ(receive(page.fd, 4), "back");
  // Longer than the tunnel's wait for a head or a connection: a quiet chat socket stays open.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  send_text(page.fd, "again");
  EXPECT_EQ(receive(far.fd, 5), "again");
  send_text(far.fd, "still");
  EXPECT_EQ(receive(page.fd, 5), "still");
}
