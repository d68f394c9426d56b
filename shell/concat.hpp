// Builds a text from its items (g++ 12 has no std::format): texts as they are, numbers in decimal.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

namespace ortavo::shell {

template <class... Items>
std::string concat(const Items&... items) {
  std::string out;
  auto add = [&out](const auto& item) {
    using P = std::decay_t<decltype(item)>;
    if constexpr (std::is_same_v<P, bool>)
      out += item ? "true" : "false";
    else if constexpr (std::is_same_v<P, char>)
      out += item;
    else if constexpr (std::is_floating_point_v<P>) {
      char buffer[32];
      auto end = std::to_chars(buffer, buffer + sizeof buffer, item).ptr;  // shortest form: 450, 333.5
      out.append(buffer, end);
    } else if constexpr (std::is_arithmetic_v<P>)
      out += std::to_string(item);
    else
      out += std::string_view(item);
  };
  (add(items), ...);
  return out;
}

}  // namespace ortavo::shell
