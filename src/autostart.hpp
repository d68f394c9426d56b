#pragma once
// Launch at login through the current user's Run key: the record the start-up
// creates and hands to the set-up hook. Reading and writing the Run value
// arrive with launch at login itself; until then nothing here touches the
// registry or the settings.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ortavo_app::autostart {

inline constexpr std::string_view run_key = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
inline constexpr std::string_view value_name = "OrtaVo";

struct Autostart {
  // The executable's path in double quotes and " --minimized"; none when the
  // path is unknown.
  std::optional<std::string> command;
};

std::shared_ptr<Autostart> autostart_new(const std::optional<std::filesystem::path>& executable);

// Not yet: rewriting a stale Run value joins with launch at login.
void autostart_repair_stale(const Autostart& autostart);

}  // namespace ortavo_app::autostart
