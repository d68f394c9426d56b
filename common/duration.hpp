// The duration text form of error and reason texts: the value in the largest
// of the units s, ms, µs, ns in which it is at least 1, as a decimal number
// without trailing zeros in its fraction, then the unit ("15s", "2.0135s",
// "50ms", "0ns").
#pragma once

#include <chrono>
#include <string>

namespace ortavo::duration {

// A negative duration is written as its magnitude after a "-".
std::string to_text(std::chrono::nanoseconds);

}  // namespace ortavo::duration
