// The power state as the system reports it, in the shape of a power-status
// record: AC line, battery flags, battery percentage and the saver flag,
// each a byte whose 255 means unknown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace ortavo::platform::power {

inline constexpr std::uint8_t unknown = 255;
inline constexpr std::uint8_t no_system_battery = 128;

struct SystemPowerStatus {
  std::uint8_t ac_line_status = unknown;        // 0 offline, 1 online
  std::uint8_t battery_flag = unknown;          // 128: no system battery
  std::uint8_t battery_life_percent = unknown;  // 0 to 100
  std::uint8_t system_status_flag = 0;          // non-zero: battery saver on
  friend bool operator==(const SystemPowerStatus&, const SystemPowerStatus&) = default;
};

class PowerSource {
 public:
  virtual ~PowerSource() = default;
  // None when the system cannot tell.
  virtual std::optional<SystemPowerStatus> status() = 0;
};

// Reads a power_supply folder (/sys/class/power_supply): a "Mains" supply
// that is online, the "Battery" supplies' capacity. Without any supply,
// nothing.
std::optional<SystemPowerStatus> read_power_supply_folder(const std::filesystem::path& folder);

// UPower on the system bus, else the kernel's power_supply folder. Lives in
// the display services, which bring GIO.
std::unique_ptr<PowerSource> make_system_power_source();

}  // namespace ortavo::platform::power
