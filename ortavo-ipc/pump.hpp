// The frame pump: the one reader of a connection. It hands answers to the
// requests waiting under their identifiers and queues events for the link
// task; when the stream ends or the engine breaks the protocol it closes the
// connection, releases every waiting request and says why.
#pragma once

#include "common/async.hpp"
#include "common/json.hpp"
#include "ortavo-ipc/connection.hpp"
#include "ortavo-ipc/pipe.hpp"

#include <asio/any_io_executor.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace ortavo::ipc {

struct ServiceEvent {
    std::string name;
    std::uint64_t seq = 0;
    std::optional<std::string> at;
    std::optional<bool> resync;
    json::Value object;  // the whole frame, every member included
};

// The member carrying the event's payload: the one named like the event,
// except "state", whose payload is "tunnel". Null when it is absent.
const json::Value* event_payload(const ServiceEvent&);

struct CleanClose {};
struct PeerClosed {
    std::string text;
};
struct Failed {
    std::string text;
};
using CloseReason = std::variant<CleanClose, PeerClosed, Failed>;

// CleanClose, PeerClosed("…") or Failed("…") with the text escaped as a literal.
std::string close_reason_debug(const CloseReason&);

// Holds nothing until the pump reports why it ended.
class CloseCell {
public:
    void set(CloseReason reason);
    std::optional<CloseReason> get() const;

private:
    mutable std::mutex mutex_;
    std::optional<CloseReason> reason_;
};

// Owns the running pump; dropping it aborts the pump, which then reports nothing.
class PumpHandle {
public:
    struct Control {
        std::atomic<bool> aborted{false};
        std::shared_ptr<ClientConnection> connection;
    };
    PumpHandle() = default;
    explicit PumpHandle(std::shared_ptr<Control> control) : control_(std::move(control)) {}
    PumpHandle(PumpHandle&&) noexcept = default;
    PumpHandle& operator=(PumpHandle&& other) noexcept;
    ~PumpHandle() { abort(); }
    void abort();

private:
    std::shared_ptr<Control> control_;
};

PumpHandle spawn_pump(const asio::any_io_executor& executor, PipeSocket read_half,
                      std::shared_ptr<ClientConnection> connection, async::Sender<ServiceEvent> events,
                      std::shared_ptr<CloseCell> closed);

}  // namespace ortavo::ipc
