#include "shell/capabilities.hpp"

#include <algorithm>

#include "shell/concat.hpp"

namespace ortavo::shell {

bool label_matches(std::string_view pattern, std::string_view label) {
  if (pattern.ends_with('*')) return label.starts_with(pattern.substr(0, pattern.size() - 1));
  return pattern == label;
}

bool is_permitted(std::span<const CapabilitySet> capabilities, std::string_view label, std::string_view permission) {
  return std::ranges::any_of(capabilities, [&](const CapabilitySet& set) {
    return std::ranges::any_of(set.windows, [&](const std::string& p) { return label_matches(p, label); }) &&
           std::ranges::find(set.permissions, permission) != set.permissions.end();
  });
}

std::optional<std::string> capability_refusal(std::span<const CapabilitySet> capabilities, std::string_view label,
                                              std::string_view permission) {
  if (is_permitted(capabilities, label, permission)) return std::nullopt;
  return concat(permission, " not allowed on window \"", label, "\": no capability grants it");
}

}  // namespace ortavo::shell
