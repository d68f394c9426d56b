// Builds a text from pieces (g++ 12 has no std::format): texts as they are, numbers in decimal.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

namespace ortavo::shell {

template <class... Pieces>
std::string concat(const Pieces&... pieces) {
  std::string out;
  auto add = [&out](const auto& piece) {
    using P = std::decay_t<decltype(piece)>;
    if constexpr (std::is_same_v<P, bool>)
      out += piece ? "true" : "false";
    else if constexpr (std::is_same_v<P, char>)
      out += piece;
    else if constexpr (std::is_floating_point_v<P>) {
      char buffer[32];
      auto end = std::to_chars(buffer, buffer + sizeof buffer, piece).ptr;  // shortest form: 450, 333.5
      out.append(buffer, end);
    } else if constexpr (std::is_arithmetic_v<P>)
      out += std::to_string(piece);
    else
      out += std::string_view(piece);
  };
  (add(pieces), ...);
  return out;
}

}  // namespace ortavo::shell
