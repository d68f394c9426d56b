#include "graphics.hpp"

#include <chrono>
#include <regex>
#include <string>

#include "platform/spawn.hpp"

namespace ortavo_app::graphics {

bool software_renderer(std::string_view name) {
  // The interface's globe reads the same name by the same pattern, so both agree on what is software.
  static const std::regex software(
      "llvmpipe|softpipe|swiftshader|software\\s*(rasterizer|renderer|adapter)|microsoft basic render",
      std::regex::icase | std::regex::ECMAScript);
  return std::regex_search(std::string(name), software);
}

bool composite_with_gl(const std::optional<std::string>& renderer) {
  return !(renderer && software_renderer(*renderer));
}

std::optional<std::string> ask_renderer(const std::filesystem::path& probe) {
  namespace spawn = ortavo::platform::spawn;
  auto name = spawn::read_output({.program = probe, .args = {}, .stdio = spawn::Stdio::null_device}, 256,
                                 std::chrono::milliseconds(3000));
  return name ? *name : std::nullopt;
}

}  // namespace ortavo_app::graphics
