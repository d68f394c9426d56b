#include "graphics.hpp"

#include <regex>
#include <string>

namespace ortavo_app::graphics {

bool software_renderer(std::string_view name) {
  // The interface's globe reads the same name by the same pattern, so both agree on what is software.
  static const std::regex software(
      "llvmpipe|softpipe|swiftshader|software\\s*(rasterizer|renderer|adapter)|microsoft basic render",
      std::regex::icase | std::regex::ECMAScript);
  return std::regex_search(std::string(name), software);
}

}  // namespace ortavo_app::graphics
