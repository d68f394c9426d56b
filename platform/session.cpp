#include "platform/session.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>

namespace ortavo::platform::session {

namespace {

class BusWatch final : public SessionWatch {
 public:
  explicit BusWatch(GDBusConnection* bus) : bus_(bus) {}
  ~BusWatch() override { g_object_unref(bus_); }
  BusWatch(const BusWatch&) = delete;
  BusWatch& operator=(const BusWatch&) = delete;

  // GDBus's worker thread marks the connection closed when the bus hangs up,
  // without a main loop on this side.
  bool ended() const override { return g_dbus_connection_is_closed(bus_); }

 private:
  GDBusConnection* bus_;
};

}  // namespace

std::unique_ptr<SessionWatch> watch_bus(const std::string& address) {
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
  if (bus == nullptr) return nullptr;
  // The watch reports the end; the process decides what to do about it.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  return std::make_unique<BusWatch>(bus);
}

std::unique_ptr<SessionWatch> watch_session_bus() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return watch_bus(address);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return nullptr;
  const std::string socket = std::string(runtime) + "/bus";
  struct stat info {};
  if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return nullptr;
  return watch_bus("unix:path=" + socket);
}

}  // namespace ortavo::platform::session
