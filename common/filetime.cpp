#include "common/filetime.hpp"

#include <chrono>
#include <cstdio>

namespace ortavo::filetime {

namespace {

constexpr std::uint64_t ticks_per_second = 10'000'000;
constexpr std::int64_t days_per_400_years = 146097;

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The calendar date of a day counted from 1970-01-01 (not before it). std::chrono's years end at 32767 and
// FILETIME's run past 60000: the Gregorian calendar repeats every 400 years, so whole cycles are counted apart.
CivilDate civil_from_days(std::int64_t days) {
  const std::int64_t cycles = days / days_per_400_years;
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days % days_per_400_years}}};
  return {static_cast<int>(date.year()) + cycles * 400, static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day())};
}

}  // namespace

FileTime from_system_time(std::chrono::system_clock::time_point time) {
  const auto since_unix = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  const std::int64_t ticks = since_unix / 100 + static_cast<std::int64_t>(unix_epoch_ticks);
  return FileTime::from_ticks(ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks));
}

FileTime system_now() { return from_system_time(std::chrono::system_clock::now()); }

std::string format_filetime_utc(FileTime time) {
  const std::uint64_t all = time.ticks();
  const std::uint64_t ticks = all > unix_epoch_ticks ? all - unix_epoch_ticks : 0;
  const std::uint64_t fraction = ticks % ticks_per_second;
  const std::uint64_t seconds = ticks / ticks_per_second;
  const CivilDate date = civil_from_days(static_cast<std::int64_t>(seconds / 86400));
  const std::uint64_t of_day = seconds % 86400;
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02u.%07lluZ", static_cast<long long>(date.year),
                date.month, date.day, static_cast<unsigned>(of_day / 3600), static_cast<unsigned>(of_day / 60 % 60),
                static_cast<unsigned>(of_day % 60), static_cast<unsigned long long>(fraction));
  return text;
}

}  // namespace ortavo::filetime
