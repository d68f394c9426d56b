// Opening the engine's control pipe and checking that it belongs to the
// engine. A pipe is used only when its owner is trusted; nothing is written
// before the check has passed.
#pragma once

#include "common/io_error.hpp"
#include "ortavo-ipc/config.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/local/stream_protocol.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <variant>

namespace ortavo::ipc {

using PipeSocket = asio::local::stream_protocol::socket;

// The open pipe as two halves on descriptors of their own, so that the frame
// pump reads while requests write. The socket closes when both are gone.
struct PipeHalves {
    PipeSocket read;
    PipeSocket write;
};

struct OwnerUnreadable {
    std::uint32_t status;
};
struct NoOwner {};
struct WrongOwner {
    std::string sid;
};
using OwnerCheckError = std::variant<OwnerUnreadable, NoOwner, WrongOwner>;

struct NothingAccepted {
    std::string path;
    Duration waited;
    std::uint32_t attempts;
    io::IoError error;
};
struct OpenFailed {
    std::string path;
    io::IoError error;
};
struct OwnerRefused {
    OwnerCheckError error;
};
using PipeError = std::variant<NothingAccepted, OpenFailed, OwnerRefused>;

std::string owner_check_error_display(const OwnerCheckError&);
std::string pipe_error_display(const PipeError&);

// Which peer uids stand for the engine's account. Production code uses
// `platform::is_trusted_pipe_owner`; tests hand in their own rule.
using OwnerRule = std::function<bool(std::uint32_t uid)>;

std::expected<void, OwnerCheckError> check_pipe_owner(int fd, const OwnerRule& trusted);

// Tries the pipe until it accepts or the connect window has passed (not
// found and busy are retried, anything else fails at once), then checks its
// owner.
asio::awaitable<std::expected<PipeHalves, PipeError>> open_pipe(const asio::any_io_executor& io,
                                                                const ClientConfig& config, const OwnerRule& trusted);

}  // namespace ortavo::ipc
