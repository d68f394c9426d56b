// One live connection to the engine and the road of a request on it:
// envelope, pending table, writer lock, deadline, answer.
#pragma once

#include "common/async.hpp"
#include "common/json.hpp"
#include "ortavo-ipc/client_error.hpp"
#include "ortavo-ipc/config.hpp"
#include "ortavo-ipc/pipe.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ortavo::ipc {

// What a request's cell receives: the answer frame, or nothing when its
// deadline passed first.
using PendingAnswer = std::optional<json::Value>;

// A request whose parameters carry secrets: the copies the request makes of
// them (its parameters, envelope and frame) are wiped once they are written.
enum class Sensitivity { plain, secret };

class ClientConnection : public std::enable_shared_from_this<ClientConnection> {
public:
    // The write half leaves the runtime's reactor: writes go straight to its
    // descriptor, and a descriptor the reactor watched as well would wake it
    // for every frame that arrives on the read half.
    ClientConnection(PipeSocket write_half, Deadlines deadlines, std::uint32_t contract_version);
    ~ClientConnection();
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    const Deadlines& deadlines() const { return deadlines_; }
    std::uint32_t contract_version() const { return contract_version_; }
    bool is_closed() const { return closed_.load(); }

    // The next request identifier ("2" for the first one of a connection).
    std::string take_id();

    // Registers an answer cell under `id`, unless the connection is closed:
    // the flag is tested under the table's lock, so no entry can slip in
    // after the pump's drain and wait for its deadline.
    std::optional<async::OneShotReceiver<PendingAnswer>> register_pending(const std::string& id);
    void remove_pending(const std::string& id);

    // Sets the deadline of the entry under `id`: when it passes before the
    // answer, the entry is taken out and its cell receives nothing. One
    // sweeper per connection, started on `executor` with the first deadline,
    // keeps every deadline, so a request costs no timer of its own.
    void start_deadline(const std::string& id, Clock::time_point deadline, const asio::any_io_executor& executor);

    // Hands an answer to the request waiting under `id`; false when none waits.
    bool deliver(const std::string& id, json::Value answer);

    // Marks the connection closed and takes every waiting entry out; their
    // cells close when the returned senders go.
    std::vector<async::OneShotSender<PendingAnswer>> close_and_drain();

    // Writes one frame under the writer lock. A write that fails or is
    // abandoned part-way leaves the stream unusable, so the connection is
    // shut down and its requests end as dropped.
    asio::awaitable<std::expected<void, FrameError>> write_frame_locked(std::string_view body,
                                                                        Sensitivity sensitivity = Sensitivity::plain);

    // Shuts the socket down (both directions); the pump then sees the end of
    // the stream. Why, when given, becomes the pump's close reason.
    void shut_down(std::optional<std::string> why);
    std::optional<std::string> shut_down_reason() const;

    std::size_t pending_count() const;

private:
    async::AsyncMutex writer_;
    int write_fd_;  // written only under `writer_`; shut down from any thread
    mutable std::mutex pending_mutex_;
    struct Pending {
        async::OneShotSender<PendingAnswer> answer;
        Clock::time_point deadline = Clock::time_point::max();
    };
    // The sweeper holds the connection only while it sweeps: a connection
    // whose link is dropped without a drain must still go.
    static asio::awaitable<void> sweep_deadlines(std::weak_ptr<ClientConnection> connection,
                                                 std::shared_ptr<async::Parker> parker);
    asio::awaitable<std::error_code> wait_writable();

    // An ordered map: identifiers come back from the peer, and an ordered map
    // cannot be flooded into slow buckets.
    std::map<std::string, Pending, std::less<>> pending_;
    // Under `pending_mutex_`, like the table:
    bool pending_closed_ = false;
    std::shared_ptr<async::Parker> sweeper_;                 // the sweeper's, once it is started
    Clock::time_point sweep_at_ = Clock::time_point::max();  // when it wakes next
    std::atomic<bool> closed_{false};
    std::atomic<std::uint64_t> next_id_{2};
    Deadlines deadlines_;
    std::uint32_t contract_version_;
    mutable std::mutex shutdown_mutex_;
    std::optional<std::string> shutdown_reason_;
};

// Removes the request's entry on every way out of it.
class PendingGuard {
public:
    PendingGuard(std::shared_ptr<ClientConnection> connection, std::string id)
        : connection_(std::move(connection)), id_(std::move(id)) {}
    PendingGuard(const PendingGuard&) = delete;
    PendingGuard& operator=(const PendingGuard&) = delete;
    ~PendingGuard() { connection_->remove_pending(id_); }

private:
    std::shared_ptr<ClientConnection> connection_;
    std::string id_;
};

// The envelope: "version", "id", "op", then the parameters in byte order; the
// writer's error text when a text in it is not UTF-8.
std::expected<std::string, std::string> encode_envelope(std::uint32_t version, std::string_view id, std::string_view op,
                                                        const json::Value& params, std::size_t reserve = 128);
// Room enough for the whole envelope.
std::size_t envelope_bound(std::string_view id, std::string_view op, const json::Value& params);

// The first of "version", "id" and "op" that the parameters carry.
std::optional<std::string> reserved_param(const json::Value& params);

// Steps of a request once it has a connection: deadline, identifier,
// envelope, registration, write, wait for the answer or the deadline.
asio::awaitable<std::expected<json::Value, ClientError>> send_request(std::shared_ptr<ClientConnection> connection,
                                                                      std::string op, const json::Value& params,
                                                                      Sensitivity sensitivity = Sensitivity::plain);

// One frame body as a JSON object (blank, tab, CR and LF around it allowed;
// nesting limited to 128 levels).
std::expected<json::Value, ClientError> parse_frame_object(std::string_view body);

std::optional<std::string> answer_id(const json::Value& object);
std::optional<bool> answer_ok(const json::Value& object);

// A member of the answer's "error" object that is an integer fitting 64 signed bits.
std::optional<std::int64_t> error_field_i64(const json::Value& answer, std::string_view member);

// The whole answer when "ok" is true, otherwise the engine's refusal.
std::expected<json::Value, ClientError> answer_to_result(std::string_view op, json::Value answer);

}  // namespace ortavo::ipc
