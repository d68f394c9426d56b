#include "common/duration.hpp"

#include <cstdint>

namespace ortavo::duration {

std::string to_text(std::chrono::nanoseconds d) {
  std::string out;
  std::uint64_t ns;
  if (d.count() < 0) {
    out += '-';
    ns = std::uint64_t{0} - static_cast<std::uint64_t>(d.count());
  } else {
    ns = static_cast<std::uint64_t>(d.count());
  }
  std::uint64_t unit;  // nanoseconds in the unit written
  const char* suffix;
  if (ns >= 1'000'000'000) {
    unit = 1'000'000'000;
    suffix = "s";
  } else if (ns >= 1'000'000) {
    unit = 1'000'000;
    suffix = "ms";
  } else if (ns >= 1'000) {
    unit = 1'000;
    suffix = "\u00B5s";
  } else {
    unit = 1;
    suffix = "ns";
  }
  out += std::to_string(ns / unit);
  std::uint64_t fraction = ns % unit;
  if (fraction != 0) {
    out += '.';
    for (std::uint64_t digit = unit / 10; fraction != 0; digit /= 10) {
      out += static_cast<char>('0' + fraction / digit);
      fraction %= digit;
    }
  }
  out += suffix;
  return out;
}

}  // namespace ortavo::duration
