#include "ortavo-ipc/backoff.hpp"

#include <algorithm>
#include <cmath>

namespace ortavo::ipc {

namespace {
constexpr std::uint64_t golden_gamma = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t unix_epoch_ticks = 116444736000000000ull;
constexpr std::uint64_t unix_epoch_ns = 11644473600000000000ull;
}  // namespace

Jitter Jitter::from_filetime(std::uint64_t ticks) {
    if (ticks < unix_epoch_ticks) return Jitter(golden_gamma);
    // Nanoseconds since 1970, modulo 2^64.
    return Jitter((ticks * 100 - unix_epoch_ns) ^ golden_gamma);
}

double Jitter::next_unit() {
    std::uint64_t s = state_;
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    state_ = s;
    const std::uint64_t output = (s * 0x2545F4914F6CDD1Dull) >> 11;
    return static_cast<double>(output) * 0x1.0p-53;
}

Duration reconnect_delay(std::uint32_t attempt, Duration initial, Duration max, Jitter& jitter) {
    const unsigned n = std::min<std::uint32_t>(attempt, 8);
    const Duration::rep factor = Duration::rep{1} << n;
    const Duration base = initial.count() > Duration::max().count() / factor ? Duration::max() : initial * factor;
    const Duration capped = std::min(base, max);
    const double seconds = std::chrono::duration<double>(capped).count() * (1.0 + 0.25 * jitter.next_unit());
    const double nanoseconds = std::round(seconds * 1e9);
    if (nanoseconds >= static_cast<double>(Duration::max().count())) return Duration::max();
    return Duration(static_cast<Duration::rep>(nanoseconds));
}

}  // namespace ortavo::ipc
