// Whether something accepts TCP connections at an IPv4 address: connect,
// giving up after the limit, and close at once without sending anything.
#pragma once

#include <chrono>
#include <cstdint>

namespace ortavo::platform::tcp_probe {

// `address` in host byte order (127.0.0.1 is 0x7F000001). Blocks the calling
// thread for at most `limit`.
bool accepts_connections(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds limit);

}  // namespace ortavo::platform::tcp_probe
