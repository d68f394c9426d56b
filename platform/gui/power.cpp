// UPower's display device on the system bus, and power-profiles-daemon for the
// saver; the kernel's power_supply folder when UPower does not answer.
#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/power.hpp"

namespace ortavo::platform::power {
namespace {

constexpr int bus_timeout_ms = 1000;

GVariant* get_property(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                       const char* property) {
  GVariant* reply = g_dbus_connection_call_sync(bus, name, path, "org.freedesktop.DBus.Properties", "Get",
                                                g_variant_new("(ss)", interface, property), G_VARIANT_TYPE("(v)"),
                                                G_DBUS_CALL_FLAGS_NONE, bus_timeout_ms, nullptr, nullptr);
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

std::optional<SystemPowerStatus> from_upower(GDBusConnection* bus) {
  constexpr const char* service = "org.freedesktop.UPower";
  GVariant* on_battery = get_property(bus, service, "/org/freedesktop/UPower", service, "OnBattery");
  if (!on_battery) return std::nullopt;
  SystemPowerStatus status;
  if (g_variant_is_of_type(on_battery, G_VARIANT_TYPE_BOOLEAN))
    status.ac_line_status = g_variant_get_boolean(on_battery) ? 0 : 1;
  g_variant_unref(on_battery);

  constexpr const char* device = "/org/freedesktop/UPower/devices/DisplayDevice";
  constexpr const char* device_interface = "org.freedesktop.UPower.Device";
  GVariant* present = get_property(bus, service, device, device_interface, "IsPresent");
  const bool battery =
      present && g_variant_is_of_type(present, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(present);
  if (present) g_variant_unref(present);
  status.battery_flag = battery ? 0 : no_system_battery;
  if (battery) {
    if (GVariant* percentage = get_property(bus, service, device, device_interface, "Percentage")) {
      if (g_variant_is_of_type(percentage, G_VARIANT_TYPE_DOUBLE))
        status.battery_life_percent =
            static_cast<std::uint8_t>(std::clamp(std::lround(g_variant_get_double(percentage)), 0L, 100L));
      g_variant_unref(percentage);
    }
  }
  return status;
}

bool saver_on(GDBusConnection* bus) {
  GVariant* profile = get_property(bus, "net.hadess.PowerProfiles", "/net/hadess/PowerProfiles",
                                   "net.hadess.PowerProfiles", "ActiveProfile");
  if (!profile) return false;
  const bool saver = g_variant_is_of_type(profile, G_VARIANT_TYPE_STRING) &&
                     std::string(g_variant_get_string(profile, nullptr)) == "power-saver";
  g_variant_unref(profile);
  return saver;
}

class SystemPowerSource final : public PowerSource {
 public:
  std::optional<SystemPowerStatus> status() override {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    std::optional<SystemPowerStatus> status = bus ? from_upower(bus) : std::nullopt;
    if (!status) status = read_power_supply_folder("/sys/class/power_supply");
    if (status && bus && saver_on(bus)) status->system_status_flag = 1;
    if (bus) g_object_unref(bus);
    return status;
  }
};

}  // namespace

std::unique_ptr<PowerSource> make_system_power_source() { return std::make_unique<SystemPowerSource>(); }

}  // namespace ortavo::platform::power
