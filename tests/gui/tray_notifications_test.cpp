// Desktop notifications over D-Bus, against a notification server of the test's own on a private bus.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/gtk/notifications.hpp"

extern char** environ;

namespace {

using ortavo::shell::Notification;
using ortavo::shell::gtk::DbusNotificationService;

// A dbus-daemon of this test alone; stopped with the fixture.
class PrivateBus {
 public:
  PrivateBus() {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"), const_cast<char*>("--nofork"),
                    const_cast<char*>("--print-address"), nullptr};
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(out[0]);
  }
  ~PrivateBus() {
    if (pid_ > 0) kill(pid_, SIGTERM), waitpid(pid_, nullptr, 0);
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// Owns org.freedesktop.Notifications on the bus and records each Notify call, on a thread of its own.
class NotificationServer {
 public:
  struct Call {
    std::string app_name, icon, summary, body;
    int expire = 0;
  };

  // capabilities: what GetCapabilities answers; none: the server lacks the method.
  NotificationServer(const std::string& address, bool refuse,
                     std::optional<std::vector<std::string>> capabilities = std::nullopt)
      : refuse_(refuse), capabilities_(std::move(capabilities)) {
    thread_ = std::thread([this, address] { serve(address); });
    while (!ready_) std::this_thread::yield();
  }
  ~NotificationServer() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void serve(const std::string& address) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    static const char* xml =
        "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
        "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
        "</method><method name='GetCapabilities'><arg type='as' direction='out'/></method>"
        "</interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable{
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer self) {
          auto* server = static_cast<NotificationServer*>(self);
          if (std::string_view(method) == "Notify")
            server->notify(parameters, invocation);
          else
            server->capabilities(invocation);
        },
        nullptr,
        nullptr,
        {}};
    g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    GVariant* owned =
        g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
    ready_ = true;
    g_main_loop_run(loop_);
    g_object_unref(connection);
    g_dbus_node_info_unref(info);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  void notify(GVariant* parameters, GDBusMethodInvocation* invocation) {
    const gchar *app, *icon, *summary, *body;
    guint32 replaces;
    GVariantIter *actions, *hints;
    gint32 expire;
    g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                  &expire);
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({app, icon, summary, body, expire});
    }
    if (refuse_)
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Notifications.Error.Busy", "busy");
    else
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
  }

  void capabilities(GDBusMethodInvocation* invocation) {
    if (!capabilities_) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown");
      return;
    }
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& capability : *capabilities_) g_variant_builder_add(&list, "s", capability.c_str());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
  }

  bool refuse_;
  std::optional<std::vector<std::string>> capabilities_;
  std::atomic<bool> ready_ = false;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Call> calls_;
};

class Notifications : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start"; }
  PrivateBus bus_;
};

TEST_F(Notifications, ShownWithTheProductNameAndTheBodyAsPlainText) {
  using Capabilities = std::optional<std::vector<std::string>>;
  const std::string escaped = "Version &lt;b&gt;2&lt;/b&gt; &amp; more";
  const struct {
    Capabilities capabilities;
    std::string body;  // as the server receives it
  } cases[] = {
      {std::vector<std::string>{"body", "body-markup"}, escaped},
      {std::vector<std::string>{"body", "actions"}, "Version <b>2</b> & more"},  // shows the body as it stands
      {std::nullopt, escaped},                                                   // cannot say: taken to read markup
  };
  for (const auto& c : cases) {
    PrivateBus bus;  // a bus per case: the name is never waiting for the previous server to let go
    ASSERT_FALSE(bus.address().empty());
    NotificationServer server(bus.address(), false, c.capabilities);
    DbusNotificationService service("Ortavo", bus.address());
    const auto shown = service.show(Notification{"Update <ready>", "Version <b>2</b> & more"});
    ASSERT_TRUE(shown.has_value()) << shown.error().text;
    const auto calls = server.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].app_name, "Ortavo");
    EXPECT_EQ(calls[0].summary, "Update <ready>");
    EXPECT_EQ(calls[0].body, c.body);
    EXPECT_EQ(calls[0].expire, -1);
  }
}

TEST_F(Notifications, ARefusalOrAMissingServerIsAnError) {
  DbusNotificationService service("Ortavo", bus_.address());
  EXPECT_FALSE(service.show(Notification{"t", "b"}).has_value()) << "no server on the bus";
  NotificationServer server(bus_.address(), true);
  const auto refused = service.show(Notification{"t", "b"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().text.empty());
  EXPECT_EQ(server.calls().size(), 1u);
  EXPECT_FALSE(DbusNotificationService("Ortavo", "unix:path=/nonexistent/bus").show({"t", "b"}).has_value());
}

}  // namespace
