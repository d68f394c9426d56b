// What the proxy settings stand on: registry values kept byte for byte as
// Windows stores them, the modelled per-connection options with the plain
// values they write, and the listener probe on a real loopback socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/tcp_probe.hpp"
#include "system_proxy_fixtures.hpp"

namespace {

using namespace proxy_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(RegistryWindowsBytes, EveryValueRoundTripsAndOnlyTheTypedFormIsUsedWhereItIsExact) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::string bytes;
    bool raw;
  };
  const Case cases[] = {
      {"a text", 1, std::string("a\0b\0\0\0", 6), false},
      {"an empty text", 1, std::string(2, '\0'), false},
      {"an expandable text", 2, std::string("%\0\0\0", 4), false},
      {"a text without its NUL", 1, std::string("a\0", 2), true},
      {"a text of odd length", 1, std::string("a\0\0", 3), true},
      {"an unpaired surrogate", 1, std::string("\x00\xD8\0\0", 4), true},
      {"no bytes for a text", 1, "", true},
      {"a list of texts", 7, std::string("a\0\0\0b\0\0\0\0\0", 10), false},
      {"a DWORD", 4, std::string("\x01\0\0\0", 4), false},
      {"a DWORD of three bytes", 4, std::string("\x01\0\0", 3), true},
      {"a QWORD", 11, std::string(8, '\x02'), false},
      {"binary", 3, std::string("\0\xff", 2), false},
      {"a type without a name", 0x4242, "xyz", true},
      {"REG_NONE", 0, "", true},
  };
  for (const auto& c : cases) {
    const auto value = reg::RegValue::from_windows(c.type, c.bytes);
    EXPECT_EQ(value.windows_bytes(), c.bytes) << c.name;
    EXPECT_EQ(static_cast<std::uint32_t>(value.type), c.type) << c.name;
    EXPECT_EQ(value.raw, c.raw) << c.name;
    EXPECT_EQ(value.windows_size(), c.bytes.size()) << c.name;
  }
  EXPECT_EQ(reg::RegValue::from_windows(1, std::string("a\0b\0\0\0", 6)), reg::RegValue::text("ab"));

  // The file registry keeps the raw ones exactly across processes.
  const fs::path folder = make_temp_folder();
  {
    auto disk = reg::make_file_registry({folder / "user", folder / "machine"});
    auto key = disk->create_key(reg::Root::current_user, wininet::internet_settings_key);
    ASSERT_TRUE(key);
    for (const auto& c : cases)
      ASSERT_TRUE(disk->write_value(*key, c.name, reg::RegValue::from_windows(c.type, c.bytes)));
  }
  auto disk = reg::make_file_registry({folder / "user", folder / "machine"});
  auto key = disk->open_key(reg::Root::current_user, wininet::internet_settings_key, reg::Access::read);
  ASSERT_TRUE(key);
  for (const auto& c : cases) {
    auto value = disk->read_value(*key, c.name);
    ASSERT_TRUE(value) << c.name;
    EXPECT_EQ(value->windows_bytes(), c.bytes) << c.name;
    EXPECT_EQ(static_cast<std::uint32_t>(value->type), c.type) << c.name;
  }
  fs::remove_all(folder);
}

TEST(ModelledOptions, KeepTheOptionsBesideThePlainValuesTheyWrite) {
  reg::MemoryRegistry registry;
  wininet::ModelledProxyOptions options(registry);
  EXPECT_EQ(options.query(), sp::Options{}) << "a fresh account is direct";

  const sp::Options set{wininet::proxy_type_direct | wininet::proxy_type_proxy, u("h:1"), u("<local>"),
                        std::u16string(1, char16_t{0xDFFF})};
  ASSERT_TRUE(options.set(set));
  EXPECT_EQ(options.query(), set);
  auto key = registry.open_key(reg::Root::current_user, wininet::internet_settings_key, reg::Access::read);
  ASSERT_TRUE(key);
  for (const char* name : {"ProxyEnable", "ProxyServer", "ProxyOverride", "AutoConfigURL"}) {
    auto value = registry.read_value(*key, name);
    ASSERT_TRUE(value) << name;
    EXPECT_EQ(value->windows_bytes(), sp::options_to_registry_value(set, name)->bytes) << name;
  }

  // A record that is not one cannot be read.
  auto connections = registry.open_key(reg::Root::current_user, wininet::connections_key, reg::Access::write);
  ASSERT_TRUE(registry.write_value(*connections, wininet::default_connection_value, reg::RegValue::binary("\x01")));
  EXPECT_FALSE(options.query());
  registry.fail_next(reg::status_access_denied);
  EXPECT_FALSE(options.set(set));
}

TEST(ProxyServerText, ReadsEveryProtocolsProxyAndWritesThemInOrder) {
  using Endpoints = std::map<std::u16string, wininet::ProxyEndpoint>;
  const wininet::ProxyEndpoint corp{u"corp", 3128};
  struct Case {
    const char* name;
    std::string_view server;
    Endpoints endpoints;
  };
  const Case cases[] = {
      {"none", "", {}},
      {"one for every protocol", "corp:3128", {{u"http", corp}, {u"https", corp}, {u"ftp", corp}, {u"socks", corp}}},
      {"by protocol", "https=h:443;http=corp:3128", {{u"http", corp}, {u"https", {u"h", 443}}}},
      {"a named one after the plain one wins",
       "corp:3128;socks=s:1",
       {{u"http", corp}, {u"https", corp}, {u"ftp", corp}, {u"socks", {u"s", 1}}}},
      {"empty entries are skipped", ";;http=corp:3128;", {{u"http", corp}}},
      {"no port, a bad one, one too large",
       "http=a;https=b:x;ftp=c:70000",
       {{u"http", {u"a", 0}}, {u"https", {u"b", 0}}, {u"ftp", {u"c", 0}}}},
      {"an IPv6 host", "http=[::1]:8080", {{u"http", {u"[::1]", 8080}}}},
      {"another protocol", "gopher=g:70", {{u"gopher", {u"g", 70}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(wininet::proxy_endpoints(u(c.server)), c.endpoints) << c.name;

  EXPECT_EQ(wininet::proxy_server_text({{u"gopher", {u"g", 70}},
                                        {u"socks", {u"s", 1}},
                                        {u"ftp", {u"", 2121}},
                                        {u"https", {u"", 0}},
                                        {u"http", corp}}),
            u"http=corp:3128;ftp=:2121;socks=s:1;gopher=g:70")
      << "the known protocols in their order, then the others; one with neither host nor port is left out";
}

TEST(ListenerProbe, ConnectsToALoopbackListenerAndFailsWithoutOne) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::uint16_t port = ntohs(address.sin_port);

  EXPECT_TRUE(ortavo::platform::tcp_probe::accepts_connections(0x7F000001, port, 250ms));
  ::close(listener);
  EXPECT_FALSE(ortavo::platform::tcp_probe::accepts_connections(0x7F000001, port, 250ms));
}

}  // namespace
