#include "shell/managed_state.hpp"

#include "shell/concat.hpp"

namespace ortavo::shell {

std::string missing_state_text(std::string_view argument_name, std::string_view command) {
  return concat("state not managed for field `", argument_name, "` on command `", command,
                "`: it must be registered before the command is called");
}

}  // namespace ortavo::shell
