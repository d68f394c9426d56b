// Percent-encoding byte by byte over UTF-8, as URI components are encoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ortavo::percent {

// Keeps "A"-"Z", "a"-"z", "0"-"9", "-", ".", "_" and "~"; every other byte
// becomes "%" and two upper-case hexadecimal digits (a blank is "%20").
std::string encode(std::string_view);

// "%" and two hexadecimal digits of either case become that byte; every other
// byte stands for itself. A "%" without two hexadecimal digits after it gives
// nothing. The result is bytes: checking them as UTF-8 is the caller's part.
std::optional<std::string> decode(std::string_view);

}  // namespace ortavo::percent
