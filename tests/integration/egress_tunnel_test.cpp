// The web views' network guard over real loopback sockets: it opens a tunnel only to an admitted origin, refuses
// anything else before touching that origin, and carries bytes both ways for as long as the tunnel lives.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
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
  sockaddr_in6 address{};  // the port lies at the same place for both families
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin6_port);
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

// The same on the IPv6 loopback address; closed (-1) where the machine has none.
Fd listener6() {
  Fd socket(::socket(AF_INET6, SOCK_STREAM, 0));
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  if (::bind(socket.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket.fd, 4) != 0)
    return Fd(-1);
  return Fd(std::exchange(socket.fd, -1));
}

// 0 when connected, else the error number.
int connect_loopback(int fd, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
}

Fd dial(std::uint16_t port) {
  Fd socket(::socket(AF_INET, SOCK_STREAM, 0));
  EXPECT_EQ(connect_loopback(socket.fd, port), 0);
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

bool has_pending_connection(int listening, int wait_ms = 200) {
  pollfd poll_fd{listening, POLLIN, 0};
  return ::poll(&poll_fd, 1, wait_ms) > 0;
}

std::uint16_t proxy_port(const std::string& address) {
  EXPECT_TRUE(address.starts_with("http://127.0.0.1:")) << address;
  return std::uint16_t(std::stoi(address.substr(address.rfind(':') + 1)));
}

// The desktop's proxy settings, private to this process: the memory backend, read by GNOME's resolver.
[[maybe_unused]] const bool private_proxy_settings = [] {
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  ::setenv("GIO_USE_PROXY_RESOLVER", "gnome", 1);
  ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  return true;
}();

// The tunnel's listener takes connections on the default main context, which the shell's loop runs.
class EgressTunnelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop_ = g_main_loop_new(nullptr, FALSE);
    thread_ = std::thread([this] { g_main_loop_run(loop_); });
  }
  void TearDown() override {
    tunnel_.reset();
    // Quit from inside the loop: a quit made before the thread has begun running it would be lost (a skipped
    // test gets here at once) and the join would wait for ever.
    g_idle_add(
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
  }
  std::uint16_t start(std::vector<NetworkOrigin> admitted) {
    tunnel_ = std::make_unique<EgressTunnel>(std::move(admitted), 1);
    auto proxy = tunnel_->listen();
    EXPECT_TRUE(proxy.has_value());
    EXPECT_EQ(proxy->listen_error, "");
    return proxy_port(proxy->address);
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

TEST_F(EgressTunnelTest, OpensToAnAdmittedIPv6Literal) {
  Fd far_listener = listener6();
  if (far_listener.fd < 0) GTEST_SKIP() << "no IPv6 loopback address here";
  const std::uint16_t proxy = start({{"::1", port_of(far_listener.fd)}});
  Fd page = dial(proxy);
  send_text(page.fd, "CONNECT [::1]:" + std::to_string(port_of(far_listener.fd)) + " HTTP/1.1\r\n\r\n");
  EXPECT_EQ(receive(page.fd, opened.size()), opened);
  EXPECT_TRUE(has_pending_connection(far_listener.fd));
}

TEST_F(EgressTunnelTest, CutsOffAPeerThatTricklesItsHeadPastTheWait) {
  Fd admitted = listener();
  const std::uint16_t proxy = start({{"127.0.0.1", port_of(admitted.fd)}});
  Fd page = dial(proxy);
  // Every byte comes well within the one-second wait, the whole head long after it: such a peer would hold a
  // worker as long as it likes, and a few of them every worker there is.
  const std::string head = "CONNECT 127.0.0.1:" + std::to_string(port_of(admitted.fd)) + " HTTP/1.1\r\n\r\n";
  bool cut_off = false;
  for (std::size_t sent = 0; sent < head.size() && !cut_off; ++sent) {
    cut_off = ::send(page.fd, &head[sent], 1, MSG_NOSIGNAL) != 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    pollfd poll_fd{page.fd, POLLIN, 0};
    char byte;
    cut_off = cut_off || (::poll(&poll_fd, 1, 0) > 0 && ::recv(page.fd, &byte, 1, 0) <= 0);
  }
  EXPECT_TRUE(cut_off);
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

TEST_F(EgressTunnelTest, WhenItCannotListenItsAddressRefusesEveryConnection) {
  Fd admitted = listener(), taken = listener();
  tunnel_ = std::make_unique<EgressTunnel>(std::vector<NetworkOrigin>{{"127.0.0.1", port_of(admitted.fd)}}, 1);
  const auto proxy = tunnel_->listen(port_of(taken.fd));
  ASSERT_TRUE(proxy.has_value()) << proxy.error();
  EXPECT_NE(proxy->listen_error, "");
  // The web context still gets an address, and nothing gets through it: no network rather than all of it.
  Fd page(::socket(AF_INET, SOCK_STREAM, 0));
  EXPECT_EQ(connect_loopback(page.fd, proxy_port(proxy->address)), ECONNREFUSED);
  EXPECT_FALSE(has_pending_connection(taken.fd));
  EXPECT_FALSE(has_pending_connection(admitted.fd));
}

TEST_F(EgressTunnelTest, ReachesTheAdmittedOriginThroughTheDesktopsProxyAsTheWebViewWould) {
  Fd admitted = listener(), desktop_proxy = listener();
  GSettings* proxy_settings = g_settings_new("org.gnome.system.proxy");
  GSettings* https_settings = g_settings_new("org.gnome.system.proxy.https");
  g_settings_set_string(https_settings, "host", "127.0.0.1");
  g_settings_set_int(https_settings, "port", port_of(desktop_proxy.fd));
  const gchar* no_hosts[] = {nullptr};
  g_settings_set_strv(proxy_settings, "ignore-hosts", no_hosts);
  g_settings_set_string(proxy_settings, "mode", "manual");

  const std::uint16_t proxy = start({{"127.0.0.1", port_of(admitted.fd)}});
  Fd page = dial(proxy);
  const std::string target = "127.0.0.1:" + std::to_string(port_of(admitted.fd));
  send_text(page.fd, "CONNECT " + target + " HTTP/1.1\r\n\r\n");
  // A support host that only the desktop's proxy can reach stays reachable; the proxy is asked for that one
  // origin and nothing else.
  ASSERT_TRUE(has_pending_connection(desktop_proxy.fd, 5000));
  Fd asked(::accept(desktop_proxy.fd, nullptr, nullptr));
  timeval limit{10, 0};
  ::setsockopt(asked.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  const std::string line = "CONNECT " + target + " ";
  EXPECT_EQ(receive(asked.fd, line.size()), line);
  EXPECT_FALSE(has_pending_connection(admitted.fd));

  g_settings_reset(proxy_settings, "mode");
  g_settings_reset(proxy_settings, "ignore-hosts");
  g_object_unref(https_settings);
  g_object_unref(proxy_settings);
}

TEST_F(EgressTunnelTest, IsNoRelayForAnotherUserOfTheMachine) {
  if (::getuid() != 0) GTEST_SKIP() << "only root can connect as another user";
  Fd admitted = listener();
  const std::uint16_t proxy = start({{"127.0.0.1", port_of(admitted.fd)}});
  const std::string head = "CONNECT 127.0.0.1:" + std::to_string(port_of(admitted.fd)) + " HTTP/1.1\r\n\r\n";
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Nobody's program: what it hears back goes to the pipe (only system calls here, after the fork).
    char heard[64] = {};
    const char* said = "no other user";
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
      const int page = ::socket(AF_INET, SOCK_STREAM, 0);
      timeval limit{10, 0};
      ::setsockopt(page, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      said = "no connection";
      if (connect_loopback(page, proxy) == 0 && ::send(page, head.data(), head.size(), MSG_NOSIGNAL) > 0) {
        const ssize_t got = ::recv(page, heard, sizeof heard - 1, 0);
        // Closed before its head was read, the connection may end in a reset.
        said = got > 0 ? heard : got == 0 || errno == ECONNRESET ? "closed" : "no answer";
      }
    }
    (void)!::write(answer[1], said, std::strlen(said));
    ::_exit(0);
  }
  ::close(answer[1]);
  Fd from_child(answer[0]);
  char buffer[64];
  const ssize_t got = ::read(from_child.fd, buffer, sizeof buffer);
  const std::string heard(buffer, std::size_t(std::max<ssize_t>(got, 0)));
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(heard, "closed");
  EXPECT_FALSE(has_pending_connection(admitted.fd));
  // Its own user's programs are served as before.
  Fd page = dial(proxy);
  send_text(page.fd, head);
  EXPECT_EQ(receive(page.fd, opened.size()), opened);
}
