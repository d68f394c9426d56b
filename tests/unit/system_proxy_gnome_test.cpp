// The desktop's own proxy settings (GSettings "org.gnome.system.proxy") as
// the per-connection options, on a private keyfile backend: never the user's
// settings. An install points GNOME at the listener; the restore gives every
// key back exactly, keys the options do not hold included.
#include <gtest/gtest.h>

#include "platform/gnome_proxy.hpp"
#include "system_proxy_desktop_fixtures.hpp"
#include "system_proxy_fixtures.hpp"

namespace {

using namespace proxy_test;
namespace fs = std::filesystem;
namespace gsettings = ortavo::platform::gsettings;

// The user's desktop settings on a private keyfile, the binding over them on a
// settings thread, and the stand-in registry and lease folder beside them.
struct Desktop {
  Desktop() {
    thread->run([](GSettingsBackend* backend) {
      seed_users_desktop(backend);
      set_desktop_key(backend, "ftp.port", "2121");  // a port without a host comes back too
    });
  }
  ~Desktop() {
    options.reset();
    thread.reset();
    fs::remove_all(world.folder);
  }
  Desktop(const Desktop&) = delete;

  sp::Snapshot live() {
    auto captured = sp::system_proxy_capture_live(*platform);
    EXPECT_EQ(status_of(captured), ok);
    return captured.value_or(sp::Snapshot{});
  }
  std::map<std::string, std::string> keys() {
    std::map<std::string, std::string> out;
    thread->run([&](GSettingsBackend* backend) { out = desktop_keys(backend); });
    return out;
  }
  void set_key(const std::string& name, const std::string& value) {
    thread->run([&](GSettingsBackend* backend) { set_desktop_key(backend, name, value); });
  }
  sp::LeaseState state() { return {world.lease_path(), std::nullopt, false, platform}; }

  World world{make_temp_folder()};
  fs::path keyfile = world.folder / "settings" / "keyfile";
  std::shared_ptr<gsettings::SettingsThread> thread =
      std::make_shared<gsettings::SettingsThread>(gsettings::keyfile_backend(keyfile));
  std::unique_ptr<wininet::ProxyOptions> options = gnome::make_gnome_proxy_options(world.registry, thread);
  std::shared_ptr<sp::ProxyPlatform> platform =
      std::make_shared<sp::ProxyPlatform>(sp::ProxyPlatform{world.registry, *options, world.files, nullptr});
};

class GnomeProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gnome::schema_installed()) GTEST_SKIP() << "org.gnome.system.proxy is not installed";
    desktop_.emplace();
  }

  std::optional<Desktop> desktop_;
};

TEST_F(GnomeProxy, ReadsTheDesktopsSettingsAsOptions) {
  auto options = desktop_->options->query();
  ASSERT_TRUE(options);
  EXPECT_EQ(options->flags, wininet::proxy_type_direct | wininet::proxy_type_auto_proxy_url);
  EXPECT_EQ(options->server, u("http=corp.example:3128;ftp=:2121;socks=socks.corp:1080"));
  EXPECT_EQ(options->bypass, u("localhost;*.corp"));
  EXPECT_EQ(options->pac_url, u("http://wpad.corp/proxy.pac"));
  EXPECT_TRUE(fs::exists(desktop_->keyfile)) << "the private keyfile holds them";
}

TEST_F(GnomeProxy, AnInstallPointsTheDesktopAtTheListenerAndTheRestoreGivesEveryKeyBack) {
  auto& desktop = *desktop_;
  const auto before = desktop.keys();
  const auto original = desktop.live();
  auto state = desktop.state();
  ASSERT_EQ(sp::proxy_install(state, "127.0.0.1:8080"), ok);

  auto during = desktop.keys();
  EXPECT_EQ(during["mode"], "'manual'");
  EXPECT_EQ(during["http.host"], "'127.0.0.1'");
  EXPECT_EQ(during["http.port"], "8080 (unset)") << "the schema's default: the user's 3128 is reset to it";
  EXPECT_EQ(during["https.host"], "'127.0.0.1'");
  EXPECT_EQ(during["https.port"], "8080");
  EXPECT_EQ(during["socks.host"], "'' (unset)") << "no protocol but http and https goes through the listener";
  EXPECT_EQ(during["ignore-hosts"], "['<local>', 'localhost', '127.0.0.1', '[::1]']");
  EXPECT_EQ(during["http.authentication-user"], "'alice'");
  // The registry gets the same values as on Windows.
  auto& memory = desktop.world.memory;
  auto settings = memory.open_key(reg::Root::current_user, wininet::internet_settings_key, reg::Access::read);
  ASSERT_TRUE(settings);
  EXPECT_EQ(memory.read_value(*settings, "ProxyServer")->as_text(), "http=127.0.0.1:8080;https=127.0.0.1:8080");
  EXPECT_EQ(memory.read_value(*settings, "ProxyEnable")->as_dword(), 1u);

  ASSERT_EQ(sp::system_proxy_restore(state), ok);
  EXPECT_EQ(desktop.keys(), before) << "every value, and which ones the user had set";
  EXPECT_EQ(desktop.live(), original);
  EXPECT_FALSE(desktop.world.lease_file_exists());
}

// The user changes some of the desktop's settings while the proxy is in place:
// their change stays, every setting they left alone goes back to theirs from
// before (none stays on the listener), and it counts as someone else's change.
TEST(GnomeProxyEdits, TheUsersChangeStaysAndWhatItLeftOnTheListenerGoesBack) {
  if (!gnome::schema_installed()) GTEST_SKIP() << "org.gnome.system.proxy is not installed";
  using Keys = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    Keys edit;
    bool at_next_start;  // the change is found by the start-up restore, after a crash left the lease
    Keys kept = {};      // what else stays as the connection had it
  };
  const Case cases[] = {
      {"the proxy switched off", {{"mode", "'none'"}}, false},
      // A proxy address of the user's own keeps the manual mode on, so that it is used.
      {"another http proxy", {{"http.host", "'users.own'"}, {"http.port", "8888"}}, false, {{"mode", "'manual'"}}},
      {"only the https port: the protocol is theirs whole",
       {{"https.port", "9443"}},
       false,
       {{"https.host", "'127.0.0.1'"}, {"mode", "'manual'"}}},
      {"the hosts to ignore", {{"ignore-hosts", "['intranet']"}}, false},
      {"the socks host, while the host was not running",
       {{"socks.host", "'users.socks'"}},
       true,
       {{"socks.port", "0 (unset)"}, {"mode", "'manual'"}}},
  };
  for (const auto& c : cases) {
    Desktop desktop;
    auto expected = desktop.keys();
    auto state = desktop.state();
    ASSERT_EQ(sp::proxy_install(state, "127.0.0.1:8080"), ok) << c.name;
    for (const auto& [key, value] : c.edit) {
      desktop.set_key(key, value);
      expected[key] = value;
    }
    for (const auto& [key, value] : c.kept) expected[key] = value;
    if (c.at_next_start) {
      auto next = desktop.state();
      next.lease = sp::load_lease(desktop.world.files, next.lease_path).value_or(std::nullopt);
      EXPECT_EQ(sp::system_proxy_restore(next), failed(sp::ProxyFailure::external_change)) << c.name;
      EXPECT_TRUE(next.suspended) << c.name;
    } else {
      EXPECT_EQ(sp::verify_installed_proxy(state, "127.0.0.1:8080"), failed(sp::ProxyFailure::external_change))
          << c.name;
      EXPECT_TRUE(state.suspended) << c.name;
    }
    EXPECT_EQ(desktop.keys(), expected) << c.name;
    EXPECT_FALSE(desktop.world.lease_file_exists()) << c.name;
  }
}

}  // namespace
