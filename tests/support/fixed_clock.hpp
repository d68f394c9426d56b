#pragma once
// One moment for every test that writes or reads a time.

#include <cstdint>

#include "common/filetime.hpp"

namespace test_support {

// 2025-03-01T09:15:42.1234567Z
inline constexpr std::uint64_t fixed_ticks = 133852941421234567ULL;
inline constexpr const char* fixed_time = "2025-03-01T09:15:42.1234567Z";

inline ortavo::filetime::Clock fixed_clock() {
  return [] { return ortavo::filetime::FileTime::from_ticks(fixed_ticks); };
}

}  // namespace test_support
