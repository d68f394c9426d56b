// The engine pipe client: one ServiceClient per process keeps a connection
// to the engine alive in the background, publishes the link's state, relays
// the engine's events to its owner and carries requests.
//
//   auto [sender, receiver] = make_channel<ClientEvent>(512);
//   auto started = client_start(executor, config, std::move(sender));
//   ... co_await receiver.receive() ...            // State, Hello, Event, ...
//   auto answer = co_await client_request(*started.client, "status", json::Value::object());
//
// Start-up never waits for the engine: client_start returns at once.
#pragma once

#include "common/async.hpp"
#include "common/json.hpp"
#include "ortavo-ipc/client_error.hpp"
#include "ortavo-ipc/config.hpp"
#include "ortavo-ipc/connection.hpp"
#include "ortavo-ipc/hello.hpp"
#include "ortavo-ipc/pipe.hpp"
#include "ortavo-ipc/pump.hpp"
#include "platform/pipe.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

namespace ortavo::ipc {

namespace client_event {
// The link state became Connecting, Disconnected or Incompatible (Ready is
// reported by Hello).
struct State {
    LinkState state;
};
struct Hello {
    HelloAnswer hello;
};
struct Subscribed {
    std::uint64_t seq;
};
// The hello worked, the subscription did not; the text is the error's.
struct SubscribeFailed {
    std::string text;
};
struct Event {
    ServiceEvent event;
};
// Sent before every wait between two attempts.
struct Reconnecting {
    std::string reason;
    Duration delay;
    std::uint32_t attempt;
    // The attempt was refused because the pipe's owner is not trusted.
    bool untrusted_owner = false;
};
}  // namespace client_event

using ClientEvent = std::variant<client_event::State, client_event::Hello, client_event::Subscribed,
                                 client_event::SubscribeFailed, client_event::Event, client_event::Reconnecting>;

class ServiceClient {
public:
    explicit ServiceClient(ClientConfig config);

    const ClientConfig& config() const { return config_; }

    // The current state; never waits. Disconnected until the first attempt.
    LinkState link_state() const { return link_state_.get(); }

    // Whether the last connection attempt was refused for the pipe's owner.
    bool untrusted_owner() const { return untrusted_owner_.load(); }

    // The live connection, if there is one.
    std::shared_ptr<ConnectedLink> current() const;

private:
    friend class LinkTask;
    void set_link_state(LinkState state) { link_state_.set(state); }
    void set_current(std::shared_ptr<ConnectedLink> link);

    ClientConfig config_;
    async::WatchCell<LinkState> link_state_{LinkState::Disconnected};
    std::atomic<bool> untrusted_owner_{false};
    mutable std::mutex current_mutex_;
    std::shared_ptr<ConnectedLink> current_;
};

// Ends the link task when the owner asks; the task also ends by itself once
// the owner's receiver is gone.
class LinkTaskHandle {
public:
    struct State;
    LinkTaskHandle() = default;
    explicit LinkTaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void abort();

private:
    std::shared_ptr<State> state_;
};

struct StartedClient {
    std::shared_ptr<ServiceClient> client;
    LinkTaskHandle task;
};

// Spawns the link task on `executor` and returns at once. `trusted` decides
// which pipe owners stand for the engine; tests pass a rule of their own.
StartedClient client_start(const asio::any_io_executor& executor, ClientConfig config, async::Sender<ClientEvent> owner,
                           OwnerRule trusted = platform::is_trusted_pipe_owner);

// Sends one operation on the current connection and waits for its answer or
// its deadline. Never retries. Parameters that carry "version", "id" or "op"
// are refused before anything is written.
asio::awaitable<std::expected<json::Value, ClientError>> client_request(const ServiceClient& client, std::string op,
                                                                        json::Value params,
                                                                        Sensitivity sensitivity = Sensitivity::plain);

}  // namespace ortavo::ipc
