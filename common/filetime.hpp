#pragma once
// Wall-clock times as Windows FILETIME values: 100-nanosecond ticks since
// 1601-01-01 UTC. The journal and the synthetic snapshot write times in this
// form, so the clock is injectable and tests pin the time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace ortavo::filetime {

struct FileTime {
  std::uint32_t low = 0;
  std::uint32_t high = 0;

  static constexpr FileTime from_ticks(std::uint64_t ticks) {
    return {static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
  }
  constexpr std::uint64_t ticks() const { return (std::uint64_t{high} << 32) | low; }
  friend constexpr bool operator==(const FileTime&, const FileTime&) = default;
};

// Ticks from 1601-01-01 to 1970-01-01.
inline constexpr std::uint64_t unix_epoch_ticks = 116444736000000000ULL;

// A source of the current time; tests hand in a fixed one.
using Clock = std::function<FileTime()>;

FileTime from_system_time(std::chrono::system_clock::time_point time);
// The real-time clock, at the system clock's precision (nanoseconds here).
FileTime system_now();

// "YYYY-MM-DDTHH:MM:SS.fffffffZ" in UTC, seven fraction digits; a time before
// 1970-01-01 is written as 1970-01-01T00:00:00.0000000Z.
std::string format_filetime_utc(FileTime time);

}  // namespace ortavo::filetime
