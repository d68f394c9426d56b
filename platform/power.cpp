#include "platform/power.hpp"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

namespace ortavo::platform::power {
namespace {

std::optional<std::string> read_value(const std::filesystem::path& file) {
  std::ifstream stream(file);
  std::string value;
  if (!stream || !std::getline(stream, value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<SystemPowerStatus> read_power_supply_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  bool any = false, mains_seen = false, mains_online = false, battery_seen = false;
  int percent_sum = 0, batteries_with_capacity = 0;
  for (const auto& entry : entries) {
    const auto type = read_value(entry.path() / "type");
    if (!type) continue;
    if (*type == "Mains") {
      any = mains_seen = true;
      mains_online = mains_online || read_value(entry.path() / "online") == "1";
    } else if (*type == "Battery") {
      // A peripheral's battery (a mouse's) is no system battery.
      if (read_value(entry.path() / "scope") == "Device") continue;
      any = battery_seen = true;
      if (auto capacity = read_value(entry.path() / "capacity")) {
        try {
          percent_sum += std::clamp(std::stoi(*capacity), 0, 100);
          ++batteries_with_capacity;
        } catch (const std::exception&) {
        }
      }
    }
  }
  if (!any) return std::nullopt;
  SystemPowerStatus status;
  status.ac_line_status = mains_seen ? (mains_online ? 1 : 0) : unknown;
  status.battery_flag = battery_seen ? 0 : no_system_battery;
  if (batteries_with_capacity > 0)
    status.battery_life_percent = static_cast<std::uint8_t>(percent_sum / batteries_with_capacity);
  return status;
}

}  // namespace ortavo::platform::power
