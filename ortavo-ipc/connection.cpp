#include "ortavo-ipc/connection.hpp"

#include "common/text.hpp"
#include "common/wipe.hpp"
#include "platform/pipe.hpp"

#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <limits>

namespace ortavo::ipc {

using namespace std::chrono_literals;

ClientConnection::ClientConnection(PipeSocket write_half, Deadlines deadlines, std::uint32_t contract_version)
    : write_fd_(-1), deadlines_(std::move(deadlines)), contract_version_(contract_version) {
    std::error_code ec;
    write_fd_ = write_half.release(ec);
    if (ec) write_fd_ = -1;  // every write then fails as on a closed pipe
}

ClientConnection::~ClientConnection() {
    if (sweeper_) sweeper_->wake();  // it finds the connection gone and ends
    platform::close_pipe(write_fd_);
}

std::string ClientConnection::take_id() { return std::to_string(next_id_.fetch_add(1)); }

std::optional<async::OneShotReceiver<PendingAnswer>> ClientConnection::register_pending(const std::string& id) {
    auto [sender, receiver] = async::make_one_shot<PendingAnswer>();
    Pending replaced;
    {
        std::lock_guard lock(pending_mutex_);
        if (pending_closed_) return std::nullopt;
        auto& slot = pending_[id];
        replaced = std::move(slot);  // an entry under the same id is replaced and its cell closed
        slot = Pending{std::move(sender)};
    }
    return std::move(receiver);
}

void ClientConnection::remove_pending(const std::string& id) {
    Pending removed;
    std::lock_guard lock(pending_mutex_);
    if (auto it = pending_.find(id); it != pending_.end()) {
        removed = std::move(it->second);
        pending_.erase(it);
    }
}

void ClientConnection::start_deadline(const std::string& id, Clock::time_point deadline,
                                      const asio::any_io_executor& executor) {
    std::shared_ptr<async::Parker> parker;
    {
        std::lock_guard lock(pending_mutex_);
        auto it = pending_.find(id);
        if (it == pending_.end()) return;  // answered or dropped already
        it->second.deadline = deadline;
        if (sweeper_) {
            // A later deadline waits for the sweep that is due anyway.
            if (deadline < sweep_at_) sweeper_->wake();
            return;
        }
        parker = sweeper_ = std::make_shared<async::Parker>(executor);
    }
    asio::co_spawn(executor, sweep_deadlines(weak_from_this(), std::move(parker)), asio::detached);
}

asio::awaitable<void> ClientConnection::sweep_deadlines(std::weak_ptr<ClientConnection> connection,
                                                        std::shared_ptr<async::Parker> parker) {
    for (;;) {
        std::vector<Pending> expired;
        Clock::time_point next = Clock::time_point::max();
        {
            auto self = connection.lock();
            if (!self) co_return;
            std::lock_guard lock(self->pending_mutex_);
            if (self->pending_closed_) co_return;
            const auto now = Clock::now();
            for (auto it = self->pending_.begin(); it != self->pending_.end();) {
                if (it->second.deadline <= now) {
                    expired.push_back(std::move(it->second));
                    it = self->pending_.erase(it);
                } else {
                    next = std::min(next, it->second.deadline);
                    ++it;
                }
            }
            self->sweep_at_ = next;
            // A wake from here on (an earlier deadline, the drain, the
            // connection's end) ends the coming wait at once.
            parker->arm();
        }
        for (Pending& entry : expired) entry.answer.send(std::nullopt);
        expired.clear();
        co_await parker->wait(next);
    }
}

bool ClientConnection::deliver(const std::string& id, json::Value answer) {
    std::lock_guard lock(pending_mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return false;
    it->second.answer.send(PendingAnswer(std::in_place, std::move(answer)));
    pending_.erase(it);
    return true;
}

std::vector<async::OneShotSender<PendingAnswer>> ClientConnection::close_and_drain() {
    std::vector<async::OneShotSender<PendingAnswer>> drained;
    std::lock_guard lock(pending_mutex_);
    closed_.store(true);
    pending_closed_ = true;
    drained.reserve(pending_.size());
    for (auto& [id, entry] : pending_) drained.push_back(std::move(entry.answer));
    pending_.clear();
    if (sweeper_) sweeper_->wake();  // it sees the table closed and ends
    return drained;
}

std::size_t ClientConnection::pending_count() const {
    std::lock_guard lock(pending_mutex_);
    return pending_.size();
}

void ClientConnection::shut_down(std::optional<std::string> why) {
    if (why) {
        std::lock_guard lock(shutdown_mutex_);
        if (!shutdown_reason_) shutdown_reason_ = std::move(why);
    }
    platform::shutdown_pipe(write_fd_);
}

std::optional<std::string> ClientConnection::shut_down_reason() const {
    std::lock_guard lock(shutdown_mutex_);
    return shutdown_reason_;
}

asio::awaitable<std::expected<void, FrameError>> ClientConnection::write_frame_locked(std::string_view body,
                                                                                      Sensitivity sensitivity) {
    auto frame = encode_frame(body, client_frame_limit);
    if (!frame) co_return std::unexpected(std::move(frame.error()));
    async::OnScopeExit wipe_frame{[&] {
        if (sensitivity == Sensitivity::secret) wipe::string("frame", *frame);
    }};

    auto guard = co_await writer_.lock();
    if (!guard) co_return std::unexpected(FrameError(FrameIo{io::of_kind(io::IoKind::interrupted)}));

    // Until the whole frame is out, leaving it in any way (the caller's task
    // cancelled or destroyed) may leave half a frame behind.
    struct InFlight {
        ClientConnection* connection;
        bool done = false;
        ~InFlight() {
            if (!done) connection->shut_down("a frame write was abandoned part-way");
        }
    } in_flight{this};

    std::string_view rest = *frame;
    for (;;) {
        // Most frames fit the socket's buffer whole, at the first try.
        auto written = platform::write_pipe_some(write_fd_, rest);
        std::error_code ec;
        if (written) {
            rest.remove_prefix(*written);
            if (rest.empty()) break;
            ec = co_await wait_writable();
        }
        if (!written || ec) {
            in_flight.done = true;
            auto error = written ? io_error_of(ec) : std::move(written.error());
            // A peer that is gone ended the stream itself: the pump's own
            // close reason stands. Any other failure is ours to report.
            if (is_peer_gone(error))
                shut_down(std::nullopt);
            else
                shut_down(error.text);
            co_return std::unexpected(FrameError(FrameIo{std::move(error)}));
        }
    }
    in_flight.done = true;
    co_return std::expected<void, FrameError>();
}

asio::awaitable<std::error_code> ClientConnection::wait_writable() {
    // The descriptor is watched only while a write waits on it.
    asio::posix::stream_descriptor watched(co_await asio::this_coro::executor);
    std::error_code ec;
    watched.assign(write_fd_, ec);
    if (ec) co_return ec;
    async::OnScopeExit keep_open{[&watched] { watched.release(); }};
    co_await watched.async_wait(asio::posix::stream_descriptor::wait_write,
                                asio::redirect_error(asio::use_awaitable, ec));
    co_return ec;
}

std::optional<std::string> reserved_param(const json::Value& params) {
    if (!params.is_object()) return std::nullopt;
    for (const char* member : {"version", "id", "op"})
        if (params.contains(member)) return std::string(member);
    return std::nullopt;
}

std::expected<std::string, std::string> encode_envelope(std::uint32_t version, std::string_view id, std::string_view op,
                                                        const json::Value& params, std::size_t reserve) {
    // The engine reads UTF-8 only; a text that is not is refused here, before
    // anything is registered or written.
    if (!text::is_valid_utf8(op)) return std::unexpected(std::string(json::invalid_utf8_text));
    if (params.is_object()) {
        if (auto invalid = json::check_utf8(params); !invalid) return std::unexpected(std::move(invalid.error()));
    }
    std::string out;
    out.reserve(reserve);
    out += "{\"version\":";
    out += std::to_string(version);
    out += ",\"id\":";
    json::append_quoted(out, id);
    out += ",\"op\":";
    json::append_quoted(out, op);
    if (params.is_object()) {
        for (const auto& [name, value] : params.items()) {
            out += ',';
            json::append_quoted(out, name);
            out += ':';
            json::append(out, value);
        }
    }
    out += '}';
    return out;
}

std::size_t envelope_bound(std::string_view id, std::string_view op, const json::Value& params) {
    return 48 + 6 * (id.size() + op.size()) + json::write_bound(params);
}

asio::awaitable<std::expected<json::Value, ClientError>> send_request(std::shared_ptr<ClientConnection> connection,
                                                                      std::string op, const json::Value& params,
                                                                      Sensitivity sensitivity) {
    const Duration after = deadline_for(connection->deadlines(), op);
    const std::string id = connection->take_id();
    const bool secret = sensitivity == Sensitivity::secret;
    // A secret envelope is written into room made for all of it, so that no
    // grown-out-of buffer keeps a copy; it is wiped on every way out.
    auto envelope =
        encode_envelope(connection->contract_version(), id, op, params, secret ? envelope_bound(id, op, params) : 128);
    if (!envelope) co_return std::unexpected(ClientError(Contract{"encode '" + op + "': " + envelope.error()}));
    bool envelope_wiped = !secret;
    const auto wipe_envelope = [&] {
        if (!envelope_wiped) wipe::string("envelope", *envelope);
        envelope_wiped = true;
    };
    async::OnScopeExit wipe_on_exit{wipe_envelope};

    auto answer = connection->register_pending(id);
    if (!answer) co_return std::unexpected(ClientError(Dropped{op}));
    PendingGuard guard(connection, id);

    auto written = co_await connection->write_frame_locked(*envelope, sensitivity);
    wipe_envelope();
    if (!written) {
        if (auto* io = std::get_if<FrameIo>(&written.error()); io && is_peer_gone(io->error))
            co_return std::unexpected(ClientError(Dropped{op}));
        co_return std::unexpected(ClientError(Frame{std::move(written.error())}));
    }

    // The deadline counts from the end of this request's own write.
    const auto now = Clock::now();
    const auto deadline = (Clock::time_point::max() - now > after) ? now + after : now + 30 * 24h * 365;
    connection->start_deadline(id, deadline, co_await asio::this_coro::executor);
    auto outcome = co_await answer->wait_until(Clock::time_point::max());
    if (outcome.status != async::OneShotReceiver<PendingAnswer>::Status::value)
        co_return std::unexpected(ClientError(Dropped{op}));
    if (!*outcome.value) co_return std::unexpected(ClientError(Timeout{op, after}));
    co_return answer_to_result(op, std::move(**outcome.value));
}

std::expected<json::Value, ClientError> parse_frame_object(std::string_view body) {
    auto doc = json::parse(body, json::default_max_depth);
    if (!doc) return std::unexpected(ClientError(Contract{"frame payload is not JSON: " + doc.error().message}));
    if (!doc->value.is_object()) return std::unexpected(ClientError(Contract{"frame payload is not a JSON object"}));
    return std::move(doc->value);
}

std::optional<std::string> answer_id(const json::Value& object) {
    auto it = object.find("id");
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<bool> answer_ok(const json::Value& object) {
    auto it = object.find("ok");
    if (it == object.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::optional<std::int64_t> error_field_i64(const json::Value& answer, std::string_view member) {
    auto error = answer.find("error");
    if (error == answer.end() || !error->is_object()) return std::nullopt;
    auto it = error->find(member);
    if (it == error->end()) return std::nullopt;
    if (it->is_number_unsigned()) {
        auto n = it->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return std::nullopt;
}

namespace {

std::optional<std::string> error_text(const json::Value& answer, std::string_view member) {
    auto error = answer.find("error");
    if (error == answer.end() || !error->is_object()) return std::nullopt;
    auto it = error->find(member);
    if (it == error->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::expected<json::Value, ClientError> answer_to_result(std::string_view op, json::Value answer) {
    if (answer_ok(answer) == true) return answer;
    const std::string code = error_text(answer, "code").value_or("unknown");
    if (code == "E_UNKNOWN_OP") return std::unexpected(ClientError(UnknownOp{std::string(op)}));
    if (code == "E_UPDATE_REQUIRED") return std::unexpected(ClientError(UpdateRequired{std::string(op)}));
    Rejected rejected{std::string(op),
                      code,
                      error_text(answer, "reason"),
                      error_field_i64(answer, "minimumBytes"),
                      error_field_i64(answer, "retryAfterMs"),
                      std::nullopt};
    // Only the two fixed update-check details ever pass the engine's message on.
    if ((op == "update.check" || op == "update.apply") && code == "E_UNAVAILABLE") {
        auto message = error_text(answer, "message");
        if (message == "update_latest_check_failed" || message == "update_check_failed")
            rejected.update_detail = std::move(message);
    }
    return std::unexpected(ClientError(std::move(rejected)));
}

}  // namespace ortavo::ipc
