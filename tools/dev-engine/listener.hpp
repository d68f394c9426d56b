// The loopback listener the engine serves in its "system_proxy" mode: it
// accepts TCP connections on 127.0.0.1 and closes them at once, which is all
// the host's listener probe asks of it (the stand-in proxies nothing).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <thread>

namespace ortavo::dev_engine {

class LoopbackListener {
public:
    // Port 0 takes any free port; port() then tells which.
    static std::expected<std::unique_ptr<LoopbackListener>, std::string> open(std::uint16_t port);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return port_; }

private:
    LoopbackListener(int descriptor, std::uint16_t port);
    void accept_loop();

    int descriptor_;
    std::uint16_t port_;
    std::thread acceptor_;
};

}  // namespace ortavo::dev_engine
