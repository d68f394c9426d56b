// Which window may call which of the shell's built-in commands: deny unless a capability set admits the label.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/app_config.hpp"

namespace ortavo::shell {

// A label pattern: exact, or with a trailing "*" a prefix ("support-*" admits "support-<id>", not "supportx").
bool label_matches(std::string_view pattern, std::string_view label);

bool is_permitted(std::span<const CapabilitySet> capabilities, std::string_view label, std::string_view permission);

// The plain text a page gets when the shell refuses a built-in for its window; none when permitted.
std::optional<std::string> capability_refusal(std::span<const CapabilitySet> capabilities, std::string_view label,
                                              std::string_view permission);

}  // namespace ortavo::shell
