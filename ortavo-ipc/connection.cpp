#include "ortavo-ipc/connection.hpp"

#include "platform/pipe.hpp"

#include <asio/buffer.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <limits>

namespace ortavo::ipc {

using namespace std::chrono_literals;

ClientConnection::ClientConnection(PipeSocket write_half, Deadlines deadlines, std::uint32_t contract_version)
    : write_half_(std::move(write_half)),
      shutdown_fd_(write_half_.native_handle()),
      deadlines_(std::move(deadlines)),
      contract_version_(contract_version) {}

std::string ClientConnection::take_id() { return std::to_string(next_id_.fetch_add(1)); }

std::optional<OneShotReceiver<json::Value>> ClientConnection::register_pending(const std::string& id) {
    auto [sender, receiver] = make_one_shot<json::Value>();
    OneShotSender<json::Value> replaced;
    {
        std::lock_guard lock(pending_mutex_);
        if (pending_closed_) return std::nullopt;
        auto& slot = pending_[id];
        replaced = std::move(slot);  // an entry under the same id is replaced and its cell closed
        slot = std::move(sender);
    }
    return std::move(receiver);
}

void ClientConnection::remove_pending(const std::string& id) {
    OneShotSender<json::Value> removed;
    std::lock_guard lock(pending_mutex_);
    if (auto it = pending_.find(id); it != pending_.end()) {
        removed = std::move(it->second);
        pending_.erase(it);
    }
}

bool ClientConnection::deliver(const std::string& id, json::Value answer) {
    std::lock_guard lock(pending_mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return false;
    it->second.send(std::move(answer));
    pending_.erase(it);
    return true;
}

std::vector<OneShotSender<json::Value>> ClientConnection::close_and_drain() {
    std::vector<OneShotSender<json::Value>> drained;
    std::lock_guard lock(pending_mutex_);
    closed_.store(true);
    pending_closed_ = true;
    drained.reserve(pending_.size());
    for (auto& [id, sender] : pending_) drained.push_back(std::move(sender));
    pending_.clear();
    return drained;
}

std::size_t ClientConnection::pending_count() const {
    std::lock_guard lock(pending_mutex_);
    return pending_.size();
}

void ClientConnection::shut_down(std::string why) {
    {
        std::lock_guard lock(shutdown_mutex_);
        if (!shutdown_reason_) shutdown_reason_ = std::move(why);
    }
    platform::shutdown_pipe(shutdown_fd_);
}

std::optional<std::string> ClientConnection::shut_down_reason() const {
    std::lock_guard lock(shutdown_mutex_);
    return shutdown_reason_;
}

asio::awaitable<std::expected<void, FrameError>> ClientConnection::write_frame_locked(std::string_view body) {
    auto frame = encode_frame(body, client_frame_limit);
    if (!frame) co_return std::unexpected(std::move(frame.error()));

    auto guard = co_await writer_.lock();
    if (!guard) co_return std::unexpected(FrameError(FrameIo{io::of_kind(io::IoKind::interrupted)}));

    // Until the write has completed, leaving this frame in any way (the
    // caller's task cancelled or destroyed) may leave half a frame behind.
    struct InFlight {
        ClientConnection* connection;
        bool done = false;
        ~InFlight() {
            if (!done) connection->shut_down("a frame write was abandoned part-way");
        }
    } in_flight{this};

    std::error_code ec;
    co_await asio::async_write(write_half_, asio::buffer(*frame), asio::redirect_error(asio::use_awaitable, ec));
    in_flight.done = true;
    if (ec) {
        auto error = io_error_of(ec);
        shut_down(error.text);
        co_return std::unexpected(FrameError(FrameIo{std::move(error)}));
    }
    co_return std::expected<void, FrameError>();
}

std::optional<std::string> reserved_param(const json::Value& params) {
    if (!params.is_object()) return std::nullopt;
    for (const char* member : {"version", "id", "op"})
        if (params.contains(member)) return std::string(member);
    return std::nullopt;
}

std::string encode_envelope(std::uint32_t version, std::string_view id, std::string_view op, const json::Value& params) {
    std::string out;
    out.reserve(128);
    out += "{\"version\":";
    out += std::to_string(version);
    out += ",\"id\":";
    out += json::quote(id);
    out += ",\"op\":";
    out += json::quote(op);
    if (params.is_object()) {
        for (const auto& [name, value] : params.items()) {
            out += ',';
            out += json::quote(name);
            out += ':';
            out += json::write(value);
        }
    }
    out += '}';
    return out;
}

asio::awaitable<std::expected<json::Value, ClientError>> send_request(std::shared_ptr<ClientConnection> connection,
                                                                       std::string op, const json::Value& params) {
    const Duration after = deadline_for(connection->deadlines(), op);
    const std::string id = connection->take_id();
    const std::string envelope = encode_envelope(connection->contract_version(), id, op, params);

    auto answer = connection->register_pending(id);
    if (!answer) co_return std::unexpected(ClientError(Dropped{op}));
    PendingGuard guard(connection, id);

    auto written = co_await connection->write_frame_locked(envelope);
    if (!written) {
        if (auto* io = std::get_if<FrameIo>(&written.error()); io && is_peer_gone(io->error))
            co_return std::unexpected(ClientError(Dropped{op}));
        co_return std::unexpected(ClientError(Frame{std::move(written.error())}));
    }

    // The deadline counts from the end of this request's own write.
    const auto now = Clock::now();
    const auto deadline = (Clock::time_point::max() - now > after) ? now + after : now + 30 * 24h * 365;
    auto outcome = co_await answer->wait_until(deadline);
    switch (outcome.status) {
        case OneShotReceiver<json::Value>::Status::value: co_return answer_to_result(op, std::move(*outcome.value));
        case OneShotReceiver<json::Value>::Status::deadline: co_return std::unexpected(ClientError(Timeout{op, after}));
        case OneShotReceiver<json::Value>::Status::closed:
        case OneShotReceiver<json::Value>::Status::cancelled: break;
    }
    co_return std::unexpected(ClientError(Dropped{op}));
}

std::expected<json::Value, ClientError> parse_frame_object(std::string_view body) {
    auto doc = json::parse(body, json::default_max_depth);
    if (!doc) return std::unexpected(ClientError(Contract{"frame payload is not JSON: " + doc.error().message}));
    if (!doc->value.is_object()) return std::unexpected(ClientError(Contract{"frame payload is not a JSON object"}));
    return std::move(doc->value);
}

std::optional<std::uint64_t> non_negative_integer(const json::Value& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
    return std::nullopt;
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
    Rejected rejected{std::string(op), code, error_text(answer, "reason"), error_field_i64(answer, "minimumBytes"),
                      error_field_i64(answer, "retryAfterMs"), std::nullopt};
    // Only the two fixed update-check details ever pass the engine's message on.
    if ((op == "update.check" || op == "update.apply") && code == "E_UNAVAILABLE") {
        auto message = error_text(answer, "message");
        if (message == "update_latest_check_failed" || message == "update_check_failed")
            rejected.update_detail = std::move(message);
    }
    return std::unexpected(ClientError(std::move(rejected)));
}

}  // namespace ortavo::ipc
