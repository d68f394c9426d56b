// Every failure of the pipe client that reaches a caller, with its fixed
// display text, and the state of the link that some of them name.
#pragma once

#include "ortavo-ipc/config.hpp"
#include "ortavo-ipc/frame.hpp"
#include "ortavo-ipc/pipe.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ortavo::ipc {

enum class LinkState : std::uint8_t {
    Disconnected = 0,
    Connecting = 1,
    Ready = 2,
    Incompatible = 3,
};

// "Disconnected", "Connecting", "Ready", "Incompatible".
std::string_view link_state_display(LinkState);
// "disconnected", "connecting", "ready", "incompatible": how the host reports it.
std::string_view link_state_name(LinkState);

// The pipe did not accept, could not be opened, or failed the owner check.
struct Pipe {
    PipeError error;
};
// The engine went away before answering the hello.
struct HelloUnanswered {
    std::string text;
};
// The engine broke the protocol.
struct Contract {
    std::string text;
};
struct Frame {
    FrameError error;
};
struct HelloRefused {
    std::string code;
};
struct UnknownOp {
    std::string op;
};
struct UpdateRequired {
    std::string op;
};
struct Rejected {
    std::string op;
    std::string code;
    std::optional<std::string> reason;
    std::optional<std::int64_t> minimum_bytes;
    std::optional<std::int64_t> retry_after_ms;
    std::optional<std::string> update_detail;
};
struct Timeout {
    std::string op;
    Duration after;
};
struct LinkDown {
    LinkState state;
    std::string reason;
    // The last connection attempt found the pipe owned by an untrusted user:
    // something answers there, but not the engine.
    bool untrusted_owner = false;
};
struct Dropped {
    std::string op;
};
// The caller's parameters carry a member of the envelope itself ("version",
// "id" or "op"); nothing was sent.
struct ReservedParam {
    std::string op;
    std::string member;
};

using ClientError = std::variant<Pipe, HelloUnanswered, Contract, Frame, HelloRefused, UnknownOp, UpdateRequired,
                                 Rejected, Timeout, LinkDown, Dropped, ReservedParam>;

std::string client_error_display(const ClientError&);

// Whether a connection attempt failed because the pipe is owned by someone
// the owner check does not trust.
bool is_untrusted_owner(const ClientError&);

// A failed frame write or read of the hello exchange: a peer that went away
// is an unanswered hello, anything else a frame failure.
ClientError classify_link_io_error(FrameError error);

// The hello answer's "id" is not "1".
ClientError err_uncorrelated_answer();

}  // namespace ortavo::ipc
