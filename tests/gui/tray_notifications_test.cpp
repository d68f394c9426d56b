// Desktop notifications over D-Bus, against a notification server of the test's own on a private bus.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/gtk/notifications.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/scratch.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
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
    std::vector<std::string> hints;  // the hints' names
    // The "image-data" hint: width, height, row stride, alpha, bits per sample, channels; then the bytes.
    std::vector<int> image_format;
    std::vector<std::uint8_t> image_bytes;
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
    Call call{app, icon, summary, body, expire, {}, {}, {}};
    const gchar* hint = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(hints, "{&sv}", &hint, &value)) {
      call.hints.emplace_back(hint);
      if (std::string_view(hint) == "image-data" && g_variant_is_of_type(value, G_VARIANT_TYPE("(iiibiiay)"))) {
        gint32 width, height, stride, bits, channels;
        gboolean alpha;
        GVariant* bytes = nullptr;
        g_variant_get(value, "(iiibii@ay)", &width, &height, &stride, &alpha, &bits, &channels, &bytes);
        call.image_format = {width, height, stride, alpha, bits, channels};
        gsize size = 0;
        const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
        call.image_bytes.assign(data, data + size);
        g_variant_unref(bytes);
      }
      g_variant_unref(value);
    }
    g_variant_iter_free(hints);
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(call));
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
    DbusNotificationService service("Ortavo", std::nullopt, bus.address());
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

// Nothing is installed where a server would look an icon name up, so the picture itself goes with each one.
TEST_F(Notifications, CarryTheApplicationsIconAsImageData) {
  NotificationServer server(bus_.address(), false, std::vector<std::string>{"body"});
  const ortavo::shell::TrayImage icon{2, 1, {1, 2, 3, 255, 4, 5, 6, 0}};
  ASSERT_TRUE(DbusNotificationService("Ortavo", icon, bus_.address()).show({"t", "b"}).has_value());
  ASSERT_TRUE(DbusNotificationService("Ortavo", std::nullopt, bus_.address()).show({"t", "b"}).has_value());
  const auto calls = server.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].image_format, (std::vector<int>{2, 1, 8, 1, 8, 4}));
  EXPECT_EQ(calls[0].image_bytes, icon.rgba);
  EXPECT_EQ(calls[0].hints, std::vector<std::string>{"image-data"});
  EXPECT_TRUE(calls[1].hints.empty()) << "no icon, no picture";
}

TEST_F(Notifications, ARefusalOrAMissingServerIsAnError) {
  DbusNotificationService service("Ortavo", std::nullopt, bus_.address());
  EXPECT_FALSE(service.show(Notification{"t", "b"}).has_value()) << "no server on the bus";
  NotificationServer server(bus_.address(), true);
  const auto refused = service.show(Notification{"t", "b"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().text.empty());
  EXPECT_EQ(server.calls().size(), 1u);
  EXPECT_FALSE(
      DbusNotificationService("Ortavo", std::nullopt, "unix:path=/nonexistent/bus").show({"t", "b"}).has_value());
}

// A process of the test's own with the environment it is given; ended with the object.
class Process {
 public:
  Process(std::vector<std::string> argv, std::vector<std::string> environment) {
    std::vector<char*> args, env;
    for (auto& arg : argv) args.push_back(arg.data());
    for (auto& entry : environment) env.push_back(entry.data());
    args.push_back(nullptr);
    env.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), env.data()) != 0) pid_ = -1;
  }
  ~Process() {
    if (pid_ > 0) kill(pid_, SIGTERM), waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// The executable in its notice-agent mode, against the dev engine (whose inbox holds a welcome notice): the
// notification it shows carries the product's icon, the 32 x 32 picture built into the executable.
TEST_F(Notifications, TheNoticeAgentsNotificationsCarryTheProductsIcon) {
  const test_support::ScratchFolder scratch("ortavo-agent-icon");
  ASSERT_FALSE(scratch.path().empty());
  const auto pipes = scratch.path() / "pipe", data = scratch.path() / "appdata", home = scratch.path() / "home";
  std::filesystem::create_directories(home);
  NotificationServer server(bus_.address(), false, std::vector<std::string>{"body"});
  Process engine({ORTAVO_DEV_ENGINE, "--socket-dir", pipes.string()}, {});
  ASSERT_TRUE(engine.started());
  ASSERT_TRUE(test_support::eventually([&] { return std::filesystem::exists(pipes / "OrtaVo.Control.v1"); }, 10s));
  Process agent({ORTAVO_EXECUTABLE, "--notice-agent"},
                {"APPDATA=" + data.string(), "ORTAVO_PIPE_DIR=" + pipes.string(), "HOME=" + home.string(),
                 "XDG_CONFIG_HOME=" + (home / ".config").string(), "XDG_DATA_HOME=" + (home / ".local").string(),
                 "DBUS_SESSION_BUS_ADDRESS=" + bus_.address(), "LANG=C.UTF-8"});
  ASSERT_TRUE(agent.started());

  ASSERT_TRUE(test_support::eventually([&] { return !server.calls().empty(); }, 20s)) << "the agent showed nothing";
  const auto call = server.calls().front();
  EXPECT_EQ(call.app_name, "Ortavo");
  EXPECT_EQ(call.summary, "Welcome to Ortavo");
  EXPECT_EQ(call.image_format, (std::vector<int>{32, 32, 128, 1, 8, 4}));
  EXPECT_EQ(call.image_bytes.size(), 32u * 32u * 4u);
}

}  // namespace
