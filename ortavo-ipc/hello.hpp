// The hello handshake and the event subscription: one connection attempt,
// from opening the pipe to a connection that is ready for requests.
#pragma once

#include "common/async.hpp"
#include "common/json.hpp"
#include "ortavo-ipc/client_error.hpp"
#include "ortavo-ipc/config.hpp"
#include "ortavo-ipc/connection.hpp"
#include "ortavo-ipc/pipe.hpp"
#include "ortavo-ipc/pump.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace ortavo::ipc {

struct ServiceRole {
    enum class Kind { User, Admin, Other };
    Kind kind = Kind::Other;
    std::string other;  // the engine's text when `kind` is Other
    friend bool operator==(const ServiceRole&, const ServiceRole&) = default;
};

struct HelloAnswer {
    std::uint32_t contract_version = 0;
    ServiceRole role;
    std::string service_version;
    std::string service_os;
    json::Value snapshot;  // the whole object
    std::uint64_t snapshot_seq = 0;
};

// One live connection: dropping it aborts its pump and closes the pipe.
struct ConnectedLink {
    HelloAnswer hello;
    std::shared_ptr<ClientConnection> connection;
    PumpHandle pump;
    std::shared_ptr<CloseCell> closed;
};

struct OpenFailure {
    bool after_hello = false;  // true when the subscription failed after a good hello
    ClientError error;
};

struct OpenedConnection {
    std::shared_ptr<ConnectedLink> link;
    std::uint64_t seq = 0;  // where the engine's event stream continues
};

// The first frame of every connection.
std::string hello_request_body(const ClientConfig&);

std::expected<HelloAnswer, ClientError> parse_hello_answer(const json::Value& answer);
ClientError parse_hello_refusal(const json::Value& answer);

// "seq" when it is a non-negative integer.
std::optional<std::uint64_t> read_seq(const json::Value& object);

// Opens the pipe, says hello, starts the pump and subscribes. The pipe and
// the pump live on `io`; events reach `events` from the moment the pump runs.
asio::awaitable<std::expected<OpenedConnection, OpenFailure>> open_connection(const asio::any_io_executor& io,
                                                                              const ClientConfig& config,
                                                                              async::Sender<ServiceEvent> events,
                                                                              const OwnerRule& trusted);

}  // namespace ortavo::ipc
