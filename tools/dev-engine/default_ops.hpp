// The default mode's engine: a small plausible state shared by every
// connection (a tunnel that starts and stops with "state" events, a connection
// mode, the hello's snapshot), and fixed answers to the reads the interface
// makes first, so the client can be run and tried by hand.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/dev-engine/listener.hpp"
#include "tools/dev-engine/script.hpp"

namespace ortavo::dev_engine {

// A frame the engine sends on its own after an answer. It is built when it is
// due, so a later request can void it (a "stop" before the tunnel is up turns
// the pending "connected" event into nothing).
// With `repeat`, it is built again every `repeat` until it says none; a null
// frame sends nothing and keeps the chain going.
struct LaterFrame {
    Millis delay{0};
    std::function<std::optional<Json>()> make;
    Millis repeat{0};
};

struct Answered {
    Json body;  // without "id"; the server puts the request's first
    std::vector<LaterFrame> then;
    Millis delay{0};  // how long the answer itself waits, for work that reports progress before it ends
};

// Answers requests from a live state, before a connection's rules are asked.
class Operations {
public:
    virtual ~Operations() = default;
    // None: not one of its operations, and the connection's rules decide.
    virtual std::optional<Answered> answer(const Json& request) = 0;
};

struct DefaultTiming {
    Millis connect{800};  // "connecting" to "connected"
    Millis stop{300};     // "stopping" to "stopped"
};

class DefaultOperations final : public Operations {
public:
    // In "system_proxy" mode the engine serves a real loopback listener and reports its port.
    explicit DefaultOperations(DefaultTiming timing = {}, std::string mode = "tun");
    std::optional<Answered> answer(const Json& request) override;

    // The tunnel record as the engine reports it now.
    Json tunnel() const;

private:
    struct Tunnel {
        std::string state = "stopped";
        std::string location_id;
        std::uint64_t generation = 0;  // bumped by every start and stop
    };

    Answered start(const Json& params);
    Answered stop();
    Answered set_connection_mode(const Json& params);
    LaterFrame state_event_now();
    LaterFrame tunnel_moves_to(std::uint64_t generation, std::string state, Millis delay);
    Json state_event_locked();
    Json tunnel_locked() const;
    Json connection_mode_locked() const;
    Json welcome_notice_locked();
    // Opens the system-proxy listener on `port`, or on any free port when that one is taken and was not asked for.
    std::optional<std::string> open_listener_locked(std::uint16_t port, bool asked);

    DefaultTiming timing_;
    mutable std::mutex mutex_;  // connections' timers and requests may interleave
    Tunnel tunnel_;
    std::string mode_ = "tun";
    std::uint16_t listen_port_ = 8080;
    std::unique_ptr<LoopbackListener> listener_;
    std::uint64_t seq_ = 0;
    std::string welcome_published_;  // set when the inbox is first asked for
};

// A connection that plays nothing but answers everything from `operations`
// (hello and subscribe included); what they do not know is refused.
ConnectionScript live_connection(std::shared_ptr<Operations> operations);

}  // namespace ortavo::dev_engine
