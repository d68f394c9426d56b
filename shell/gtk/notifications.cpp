#include "shell/gtk/notifications.hpp"

#include <gio/gio.h>

#include <memory>
#include <string_view>

namespace ortavo::shell::gtk {
namespace {

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

ShellError error_of(GError* raw, std::string_view fallback) {
  ErrorPtr error(raw);
  return ShellError{error ? std::string(error->message) : std::string(fallback)};
}

Result<GDBusConnection*> connect(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* connection =
      address.empty() ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)
                      : g_dbus_connection_new_for_address_sync(
                            address.c_str(),
                            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                            nullptr, nullptr, &error);
  if (!connection) return std::unexpected(error_of(error, "no session bus"));
  return connection;
}

// Whether the server reads the body as markup. A server that lists its capabilities without "body-markup"
// shows the body as it stands, so escaping there would put "&amp;" on screen; one that cannot say is taken to
// read markup, so that a text never turns into markup.
bool reads_markup(GDBusConnection* connection, int timeout_ms) {
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, nullptr);
  if (!reply) return true;
  GVariantIter* capabilities = nullptr;
  g_variant_get(reply, "(as)", &capabilities);
  bool markup = false;
  const gchar* capability = nullptr;
  while (g_variant_iter_next(capabilities, "&s", &capability))
    if (std::string_view(capability) == "body-markup") markup = true;
  g_variant_iter_free(capabilities);
  g_variant_unref(reply);
  return markup;
}

// The picture as the "image-data" hint: width, height, row stride, alpha, bits per sample, channels, RGBA rows.
GVariant* image_data(const TrayImage& image) {
  GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, image.rgba.data(), image.rgba.size(), 1);
  return g_variant_new("(iiibii@ay)", static_cast<gint32>(image.width), static_cast<gint32>(image.height),
                       static_cast<gint32>(image.width * 4), TRUE, 8, 4, pixels);
}

}  // namespace

Result<void> DbusNotificationService::show(const Notification& notification) {
  auto connection = connect(bus_address_);
  if (!connection) return std::unexpected(connection.error());
  // The texts are plain: markup characters are escaped for a server that reads the body as markup.
  gchar* body = reads_markup(*connection, static_cast<int>(timeout_.count()))
                    ? g_markup_escape_text(notification.body.c_str(), -1)
                    : g_strdup(notification.body.c_str());
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // The icon travels with the notification: nothing is installed where a server would look an icon name up.
  if (app_icon_ && validate_tray_image(*app_icon_))
    g_variant_builder_add(&hints, "{sv}", "image-data", image_data(*app_icon_));
  GVariant* arguments = g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, "", notification.title.c_str(), body,
                                      &actions, &hints, -1);
  g_free(body);
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(*connection, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "Notify", arguments, G_VARIANT_TYPE("(u)"),
                                  G_DBUS_CALL_FLAGS_NONE, static_cast<int>(timeout_.count()), nullptr, &error);
  g_object_unref(*connection);
  if (!reply) return std::unexpected(error_of(error, "the notification was not shown"));
  g_variant_unref(reply);
  return {};
}

Result<void> GioUrlOpener::open_url(std::string_view url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(std::string(url).c_str(), nullptr, &error))
    return std::unexpected(error_of(error, "no program opens this address"));
  return {};
}

}  // namespace ortavo::shell::gtk
