#pragma once
// The desktop's proxy settings in tests, always on a private keyfile: the
// user's own settings to start from, every key of the schema read back with
// whether the user set it, and the main contexts a test needs around them.

#include <gtest/gtest.h>

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "platform/gnome_proxy.hpp"

namespace proxy_test {

namespace gnome = ortavo::platform::gnome_proxy;

inline constexpr const char* desktop_children[] = {"http", "https", "ftp", "socks"};

// Every key of the schema and its children as text, "(unset)" after a value
// the user never set: two equal dumps are the same settings, key for key.
inline std::map<std::string, std::string> desktop_keys(GSettingsBackend* backend) {
  std::map<std::string, std::string> out;
  auto dump = [&](const std::string& id, const std::string& prefix) {
    GSettings* settings = g_settings_new_with_backend(id.c_str(), backend);
    GSettingsSchema* schema = nullptr;
    g_object_get(settings, "settings-schema", &schema, nullptr);
    gchar** keys = g_settings_schema_list_keys(schema);
    for (gchar** key = keys; *key; ++key) {
      GVariant* value = g_settings_get_value(settings, *key);
      gchar* text = g_variant_print(value, TRUE);
      GVariant* user = g_settings_get_user_value(settings, *key);
      out[prefix + *key] = std::string(text) + (user ? "" : " (unset)");
      if (user) g_variant_unref(user);
      g_free(text);
      g_variant_unref(value);
    }
    g_strfreev(keys);
    g_settings_schema_unref(schema);
    g_object_unref(settings);
  };
  dump(gnome::schema_id, "");
  for (const char* child : desktop_children)
    dump(std::string(gnome::schema_id) + "." + child, std::string(child) + ".");
  return out;
}

// The user's own desktop settings: an automatic configuration, a manual http
// proxy with its sign-in and a socks proxy behind it, and keys the host never
// writes (authentication, "use-same-proxy") away from their defaults. The ftp
// and https proxies are left unset.
inline void seed_users_desktop(GSettingsBackend* backend) {
  GSettings* root = g_settings_new_with_backend(gnome::schema_id, backend);
  g_settings_set_string(root, "mode", "auto");
  g_settings_set_string(root, "autoconfig-url", "http://wpad.corp/proxy.pac");
  const gchar* ignore[] = {"localhost", "*.corp", nullptr};
  g_settings_set_strv(root, "ignore-hosts", ignore);
  g_settings_set_boolean(root, "use-same-proxy", FALSE);
  GSettings* http = g_settings_get_child(root, "http");
  g_settings_set_string(http, "host", "corp.example");
  g_settings_set_int(http, "port", 3128);
  g_settings_set_boolean(http, "use-authentication", TRUE);
  g_settings_set_string(http, "authentication-user", "alice");
  GSettings* socks = g_settings_get_child(root, "socks");
  g_settings_set_string(socks, "host", "socks.corp");
  g_settings_set_int(socks, "port", 1080);
  for (GSettings* s : {socks, http, root}) g_object_unref(s);
}

// Sets one key of the schema ("mode") or of a child ("http.host") from its
// value's text, as the user's settings program would.
inline void set_desktop_key(GSettingsBackend* backend, const std::string& name, const std::string& value) {
  const auto dot = name.find('.');
  const std::string id =
      dot == std::string::npos ? gnome::schema_id : std::string(gnome::schema_id) + "." + name.substr(0, dot);
  const std::string key = dot == std::string::npos ? name : name.substr(dot + 1);
  GSettings* settings = g_settings_new_with_backend(id.c_str(), backend);
  GSettingsSchema* schema = nullptr;
  g_object_get(settings, "settings-schema", &schema, nullptr);
  GSettingsSchemaKey* schema_key = g_settings_schema_get_key(schema, key.c_str());
  GVariant* parsed =
      g_variant_parse(g_settings_schema_key_get_value_type(schema_key), value.c_str(), nullptr, nullptr, nullptr);
  EXPECT_TRUE(parsed && g_settings_set_value(settings, key.c_str(), parsed)) << name << " = " << value;
  g_settings_schema_key_unref(schema_key);
  g_settings_schema_unref(schema);
  g_object_unref(settings);
}

// A main context of the test thread's own, made its thread-default while it
// lives: the monitors of backends made meanwhile attach there, where nothing
// dispatches them.
class PrivateContext {
 public:
  PrivateContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~PrivateContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;

 private:
  GMainContext* context_;
};

// Runs `work` on a keyfile backend of its own over `file`, made and dropped
// on this thread: it reads the file as it is now.
inline void with_keyfile(const std::filesystem::path& file, const std::function<void(GSettingsBackend*)>& work) {
  PrivateContext context;
  GSettingsBackend* backend = g_keyfile_settings_backend_new(file.c_str(), "/", nullptr);
  work(backend);
  g_object_unref(backend);
}

// The process's main loop on a thread of its own, as the client's GTK loop runs
// beside its tasks: it dispatches whatever was attached to the default context.
class MainLoopThread {
 public:
  MainLoopThread() : loop_(g_main_loop_new(nullptr, FALSE)), thread_([this] { g_main_loop_run(loop_); }) {}
  ~MainLoopThread() {
    // Queued on the loop itself, so the quit cannot come before the loop runs.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, nullptr);
    g_source_unref(quit);
    thread_.join();
    g_main_loop_unref(loop_);
  }
  MainLoopThread(const MainLoopThread&) = delete;
  MainLoopThread& operator=(const MainLoopThread&) = delete;

 private:
  GMainLoop* loop_;
  std::thread thread_;
};

}  // namespace proxy_test
