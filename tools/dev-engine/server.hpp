// The dev engine's server: listens on the control socket in a folder, plays a
// script on every connection it accepts and logs every frame the client wrote.
// It runs on a thread of its own, so tests start it in-process beside the
// client's runtime and the executable simply waits on it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/dev-engine/script.hpp"

namespace ortavo::dev_engine {

// The file name of the control socket inside its folder.
inline constexpr const char* socket_name = "OrtaVo.Control.v1";

struct EngineError {
    std::string message;
    const std::string& text() const { return message; }
};

struct EngineOptions {
    std::filesystem::path socket_dir;
    Script script;  // empty: every connection plays default_connection()
};

// One frame the client wrote, as it arrived.
struct ClientFrame {
    std::size_t connection = 0;  // index of the connection, from 0
    std::string body;
    // The body parsed; null when it is not JSON.
    Json json() const;
    // Its "op" when the body is an object with a string "op", else empty.
    std::string op() const;
};

class DevEngine {
public:
    static std::expected<std::unique_ptr<DevEngine>, EngineError> start(EngineOptions options);
    ~DevEngine();  // stop()
    DevEngine(const DevEngine&) = delete;
    DevEngine& operator=(const DevEngine&) = delete;

    // Closes the socket and every connection and removes the socket file. The
    // client sees each of its connections end cleanly between frames.
    void stop();

    const std::filesystem::path& socket_path() const;

    std::vector<ClientFrame> frames() const;
    std::size_t connections_accepted() const;
    std::size_t connections_open() const;

    // Wait until the log holds `count` frames / that many connections were
    // accepted / that many are open at most; false when `timeout` passed first.
    bool wait_for_frames(std::size_t count, Millis timeout = Millis(5000)) const;
    bool wait_for_connections(std::size_t count, Millis timeout = Millis(5000)) const;
    bool wait_for_open_at_most(std::size_t count, Millis timeout = Millis(5000)) const;

    struct State;  // what the connections share with the engine

private:
    explicit DevEngine(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace ortavo::dev_engine
