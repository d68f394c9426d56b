// The link's reconnection delay: doubling from the initial delay up to the
// cap, then up to a quarter longer by a jitter drawn from xorshift64*.
#pragma once

#include "ortavo-ipc/config.hpp"

#include <cstdint>

namespace ortavo::ipc {

class Jitter {
public:
    explicit Jitter(std::uint64_t state) : state_(state) {}

    // Seeded from a wall-clock time given as FILETIME ticks (100 ns since 1601).
    static Jitter from_filetime(std::uint64_t ticks);

    // The next value in [0, 1).
    double next_unit();

    std::uint64_t state() const { return state_; }

private:
    std::uint64_t state_;
};

// The wait before the next attempt after `attempt` failed ones in a row.
Duration reconnect_delay(std::uint32_t attempt, Duration initial, Duration max, Jitter& jitter);

}  // namespace ortavo::ipc
