#include "shell/shell.hpp"

#include <algorithm>

namespace ortavo::shell {

bool automation_requested(const std::vector<std::string>& args, const char* environment_value) {
  return environment_value != nullptr && std::string_view(environment_value) == "1" &&
         std::ranges::find(args, "--automation") != args.end();
}

}  // namespace ortavo::shell
