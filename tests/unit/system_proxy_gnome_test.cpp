// The desktop's own proxy settings (GSettings "org.gnome.system.proxy") as
// the per-connection options, on a private keyfile backend: never the user's
// settings. An install points GNOME at the listener; the restore gives every
// key back exactly, keys the options do not hold included.
#include <gtest/gtest.h>

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include "platform/gnome_proxy.hpp"
#include "system_proxy_fixtures.hpp"

namespace {

using namespace proxy_test;
namespace fs = std::filesystem;
namespace gnome = ortavo::platform::gnome_proxy;

// Every key of the schema and its children, as text, to compare whole states.
std::map<std::string, std::string> all_keys(GSettingsBackend* backend) {
  std::map<std::string, std::string> out;
  auto dump = [&](const char* id, const std::string& prefix) {
    GSettings* settings = g_settings_new_with_backend(id, backend);
    GSettingsSchema* schema = nullptr;
    g_object_get(settings, "settings-schema", &schema, nullptr);
    gchar** keys = g_settings_schema_list_keys(schema);
    for (gchar** key = keys; *key; ++key) {
      GVariant* value = g_settings_get_value(settings, *key);
      gchar* text = g_variant_print(value, TRUE);
      out[prefix + *key] = text;
      g_free(text);
      g_variant_unref(value);
    }
    g_strfreev(keys);
    g_settings_schema_unref(schema);
    g_object_unref(settings);
  };
  dump(gnome::schema_id, "");
  for (const char* child : {"http", "https", "ftp", "socks"})
    dump((std::string(gnome::schema_id) + "." + child).c_str(), std::string(child) + ".");
  return out;
}

class GnomeProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gnome::schema_installed()) GTEST_SKIP() << "org.gnome.system.proxy is not installed";
    keyfile_ = world_.folder / "settings" / "keyfile";
    backend_ = g_keyfile_settings_backend_new(keyfile_.c_str(), "/", nullptr);
    desktop_ = gnome::make_gnome_proxy_options(world_.registry, backend_);
    platform_ =
        std::make_shared<sp::ProxyPlatform>(sp::ProxyPlatform{world_.registry, *desktop_, world_.files, nullptr});

    // The user's own desktop settings.
    GSettings* root = g_settings_new_with_backend(gnome::schema_id, backend_);
    g_settings_set_string(root, "mode", "auto");
    g_settings_set_string(root, "autoconfig-url", "http://wpad.corp/proxy.pac");
    const gchar* ignore[] = {"localhost", "*.corp", nullptr};
    g_settings_set_strv(root, "ignore-hosts", ignore);
    g_settings_set_boolean(root, "use-same-proxy", FALSE);
    GSettings* http = g_settings_get_child(root, "http");
    g_settings_set_string(http, "host", "corp.example");
    g_settings_set_int(http, "port", 3128);
    g_settings_set_string(http, "authentication-user", "alice");
    GSettings* socks = g_settings_get_child(root, "socks");
    g_settings_set_string(socks, "host", "socks.corp");
    g_settings_set_int(socks, "port", 1080);
    GSettings* ftp = g_settings_get_child(root, "ftp");
    g_settings_set_int(ftp, "port", 2121);  // a port without a host comes back too
    g_settings_sync();
    for (GSettings* s : {ftp, socks, http, root}) g_object_unref(s);
  }
  void TearDown() override {
    desktop_.reset();
    if (backend_) g_object_unref(backend_);
    fs::remove_all(world_.folder);
  }

  sp::Snapshot live() {
    auto captured = sp::system_proxy_capture_live(*platform_);
    EXPECT_EQ(captured.status, sp::status_ok);
    return captured.value;
  }

  World world_{make_temp_folder()};
  fs::path keyfile_;
  GSettingsBackend* backend_ = nullptr;
  std::unique_ptr<wininet::ProxyOptions> desktop_;
  std::shared_ptr<sp::ProxyPlatform> platform_;
};

TEST_F(GnomeProxy, ReadsTheDesktopsSettingsAsOptions) {
  auto options = desktop_->query();
  ASSERT_TRUE(options);
  EXPECT_EQ(options->flags, wininet::proxy_type_direct | wininet::proxy_type_auto_proxy_url);
  EXPECT_EQ(options->server, u("http=corp.example:3128;ftp=:2121;socks=socks.corp:1080"));
  EXPECT_EQ(options->bypass, u("localhost;*.corp"));
  EXPECT_EQ(options->pac_url, u("http://wpad.corp/proxy.pac"));
  EXPECT_TRUE(fs::exists(keyfile_)) << "the private keyfile holds them";
}

TEST_F(GnomeProxy, AnInstallPointsTheDesktopAtTheListenerAndTheRestoreGivesEveryKeyBack) {
  const auto before = all_keys(backend_);
  const auto original = live();
  sp::LeaseState state{world_.lease_path(), std::nullopt, false, platform_};
  ASSERT_EQ(sp::proxy_install(state, "127.0.0.1:8080"), sp::status_ok);

  auto during = all_keys(backend_);
  EXPECT_EQ(during["mode"], "'manual'");
  EXPECT_EQ(during["http.host"], "'127.0.0.1'");
  EXPECT_EQ(during["http.port"], "8080");
  EXPECT_EQ(during["https.host"], "'127.0.0.1'");
  EXPECT_EQ(during["https.port"], "8080");
  EXPECT_EQ(during["socks.host"], "''") << "no protocol but http and https goes through the listener";
  EXPECT_EQ(during["ignore-hosts"], "['<local>', 'localhost', '127.0.0.1', '[::1]']");
  EXPECT_EQ(during["http.authentication-user"], "'alice'");
  // The registry gets the same values as on Windows.
  auto settings = world_.memory.open_key(reg::Root::current_user, wininet::internet_settings_key, reg::Access::read);
  ASSERT_TRUE(settings);
  EXPECT_EQ(world_.memory.read_value(*settings, "ProxyServer")->as_text(), "http=127.0.0.1:8080;https=127.0.0.1:8080");
  EXPECT_EQ(world_.memory.read_value(*settings, "ProxyEnable")->as_dword(), 1u);

  ASSERT_EQ(sp::system_proxy_restore(state), sp::status_ok);
  EXPECT_EQ(all_keys(backend_), before);
  EXPECT_EQ(live(), original);
  EXPECT_FALSE(world_.lease_file_exists());
}

TEST_F(GnomeProxy, AChangeMadeInTheDesktopsSettingsIsSomeoneElses) {
  sp::LeaseState state{world_.lease_path(), std::nullopt, false, platform_};
  ASSERT_EQ(sp::proxy_install(state, "127.0.0.1:8080"), sp::status_ok);
  GSettings* root = g_settings_new_with_backend(gnome::schema_id, backend_);
  g_settings_set_string(root, "mode", "none");
  g_settings_sync();
  g_object_unref(root);
  const auto changed = all_keys(backend_);

  EXPECT_EQ(sp::verify_installed_proxy(state, "127.0.0.1:8080"), sp::status_external_change);
  EXPECT_TRUE(state.suspended);
  EXPECT_FALSE(world_.lease_file_exists());
  EXPECT_EQ(all_keys(backend_), changed) << "the user's change stays";
}

}  // namespace
