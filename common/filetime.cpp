#include "common/filetime.hpp"

#include <cstdio>

namespace ortavo::filetime {

namespace {

constexpr std::uint64_t ticks_per_second = 10'000'000;

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date, with years that begin
// on 1 March so the leap day falls at the end of a year.
CivilDate civil_from_days(std::int64_t days) {
  days += 719468;  // 0000-03-01 to 1970-01-01
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<std::uint64_t>(days - era * 146097);
  const std::uint64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::uint64_t shifted_month = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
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
