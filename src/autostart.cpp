#include "autostart.hpp"

namespace ortavo_app::autostart {

std::shared_ptr<Autostart> autostart_new(const std::optional<std::filesystem::path>& executable) {
  auto autostart = std::make_shared<Autostart>();
  if (executable && !executable->empty()) autostart->command = "\"" + executable->string() + "\" --minimized";
  return autostart;
}

void autostart_repair_stale(const Autostart& autostart) { (void)autostart; }

}  // namespace ortavo_app::autostart
