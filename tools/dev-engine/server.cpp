#include "tools/dev-engine/server.hpp"

#include <asio.hpp>
#include <deque>
#include <map>
#include <set>
#include <system_error>

#include "common/json.hpp"
#include "ortavo-ipc/frame.hpp"
#include "tools/dev-engine/default_ops.hpp"

namespace ortavo::dev_engine {

using json::text_member;

namespace {

using Socket = asio::local::stream_protocol::socket;
using asio::awaitable;
using asio::use_awaitable;

// Wakes every coroutine waiting on it. Waiters re-check their condition after
// waking; the engine runs on one thread, so no wake-up can fall between a
// check and the wait that follows it.
class Signal {
public:
    explicit Signal(asio::any_io_executor executor) : timer_(executor, asio::steady_timer::time_point::max()) {}
    awaitable<void> wait() {
        std::error_code ec;
        co_await timer_.async_wait(asio::redirect_error(use_awaitable, ec));
    }
    void notify() { timer_.cancel(); }

private:
    asio::steady_timer timer_;
};

// Above this much unwritten output the script waits for the client to read.
constexpr std::size_t outbox_high_water = 256 * 1024;

// A frame without the client's limits: scripts may send more than it accepts,
// and an empty body becomes a bare zero length.
std::string frame_bytes(std::string_view body) {
    if (body.empty()) return std::string(4, '\0');
    auto frame = ipc::encode_frame(body, 0xFFFFFFFFu);
    return frame ? std::move(*frame) : std::string();
}

}  // namespace

class Connection;

struct DevEngine::State {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard = asio::make_work_guard(io);
    asio::local::stream_protocol::acceptor acceptor{io};
    std::filesystem::path path;
    Script script;

    // Shared with the threads of tests.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<ClientFrame> frames;
    std::size_t accepted = 0;
    std::size_t open = 0;

    // Engine thread only.
    std::vector<std::weak_ptr<Connection>> live;
    // The waits of frames a live state sends on its own: they outlast the connection whose request caused them,
    // and end only with the engine.
    std::set<asio::steady_timer*> state_timers;
    bool stopping = false;

    const ConnectionScript& connection_script(std::size_t index) const {
        return script.connections[std::min(index, script.connections.size() - 1)];
    }
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(DevEngine::State& engine, Socket socket, std::size_t index)
        : engine_(engine),
          socket_(std::move(socket)),
          index_(index),
          script_(engine.connection_script(index)),
          inbox_signal_(socket_.get_executor()),
          outbox_signal_(socket_.get_executor()),
          drained_signal_(socket_.get_executor()),
          sleep_timer_(socket_.get_executor()) {}

    void begin() {
        std::error_code ignored;
        socket_.non_blocking(true, ignored);
        auto self = shared_from_this();
        asio::co_spawn(
            socket_.get_executor(), [self] { return self->read_loop(); }, asio::detached);
        asio::co_spawn(
            socket_.get_executor(), [self] { return self->write_loop(); }, asio::detached);
        asio::co_spawn(
            socket_.get_executor(), [self] { return self->act(); }, asio::detached);
    }

    void close() {
        if (closed_) return;
        closed_ = true;
        std::error_code ignored;
        socket_.shutdown(Socket::shutdown_both, ignored);
        socket_.close(ignored);
        sleep_timer_.cancel();
        for (auto* timer : delayed_) timer->cancel();
        inbox_signal_.notify();
        outbox_signal_.notify();
        drained_signal_.notify();
        {
            std::lock_guard lock(engine_.mutex);
            --engine_.open;
        }
        engine_.changed.notify_all();
    }

private:
    struct Request {
        Json json;  // null when the frame was not JSON
    };

    awaitable<void> read_loop() {
        auto self = shared_from_this();
        ipc::FrameReader<Socket> reader(socket_, ipc::client_frame_limit);
        for (;;) {
            auto read = co_await reader.next();
            if (!read || !*read) break;
            const std::string& frame = **read;
            {
                std::lock_guard lock(engine_.mutex);
                if (script_.keep_frames) engine_.frames.push_back(ClientFrame{index_, frame});
            }
            engine_.changed.notify_all();
            inbox_.push_back(Request{Json::parse(frame, nullptr, false)});
            if (inbox_.back().json.is_discarded()) inbox_.back().json = nullptr;
            // Once the steps are done, requests are answered as they arrive:
            // waking the serving coroutine would cost each round trip a hop.
            if (serving_) {
                answer(inbox_.front().json);
                inbox_.pop_front();
            } else {
                inbox_signal_.notify();
            }
        }
        read_ended_ = true;
        inbox_signal_.notify();
    }

    awaitable<void> write_loop() {
        auto self = shared_from_this();
        while (!closed_) {
            if (outbox_.empty()) {
                drained_signal_.notify();
                co_await outbox_signal_.wait();
                continue;
            }
            std::error_code ec;
            writing_ = true;
            co_await asio::async_write(socket_, asio::buffer(outbox_.front()), asio::redirect_error(use_awaitable, ec));
            writing_ = false;
            if (ec) {
                close();
                break;
            }
            queued_bytes_ -= outbox_.front().size();
            outbox_.pop_front();
        }
        drained_signal_.notify();
    }

    void queue(std::string bytes) {
        if (closed_ || bytes.empty()) return;
        if (outbox_.empty() && !writing_) {
            // Most frames fit the socket's buffer at once; only what does not
            // goes to the writer.
            std::error_code ec;
            std::size_t written = socket_.write_some(asio::buffer(bytes), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) ec.clear();
            if (ec) {
                close();
                return;
            }
            if (written == bytes.size()) return;
            bytes.erase(0, written);
        }
        queued_bytes_ += bytes.size();
        outbox_.push_back(std::move(bytes));
        outbox_signal_.notify();
    }

    void queue_frame(const Json& body) { queue(frame_bytes(dump(body))); }

    // What a live state sends on its own: an event reaches every connection that shares the state and has had an
    // answer from it (so never one whose hello is still unanswered), as the engine tells every client of a
    // change; anything else only the connection whose request caused it.
    static void send_from_live_state(DevEngine::State& engine, const std::weak_ptr<Connection>& origin,
                                     const Operations* operations, const Json& frame) {
        if (!frame.is_object() || !frame.contains("event")) {
            if (auto connection = origin.lock()) connection->queue_frame(frame);
            return;
        }
        const std::string bytes = frame_bytes(dump(frame));
        for (const auto& weak : engine.live)
            if (auto other = weak.lock();
                other && other->answered_by_state_ && other->script_.operations.get() == operations)
                other->queue(bytes);
    }

    // Sends what a live state's `later` builds once it is due, whether or not this connection is still open, so
    // that the state moves on in its own time; with a repeat, again until it builds none.
    void queue_from_live_state(LaterFrame later) {
        DevEngine::State& engine = engine_;
        std::weak_ptr<Connection> origin = weak_from_this();
        const Operations* operations = script_.operations.get();
        if (later.delay.count() == 0 && later.repeat.count() == 0) {
            if (auto frame = later.make(); frame && !frame->is_null())
                send_from_live_state(engine, origin, operations, *frame);
            return;
        }
        asio::co_spawn(
            socket_.get_executor(),
            [&engine, origin, operations, later = std::move(later)]() -> awaitable<void> {
                for (Millis wait = later.delay;; wait = later.repeat) {
                    asio::steady_timer timer(engine.io, wait);
                    engine.state_timers.insert(&timer);
                    std::error_code ec;
                    co_await timer.async_wait(asio::redirect_error(use_awaitable, ec));
                    engine.state_timers.erase(&timer);
                    if (ec || engine.stopping) co_return;
                    auto frame = later.make();
                    if (frame && !frame->is_null()) send_from_live_state(engine, origin, operations, *frame);
                    if (!frame || later.repeat.count() == 0) co_return;
                }
            },
            asio::detached);
    }

    awaitable<void> wait_for_room() {
        while (!closed_ && queued_bytes_ > outbox_high_water) co_await drained_signal_.wait();
    }

    awaitable<void> flush() {
        while (!closed_ && !outbox_.empty()) co_await drained_signal_.wait();
    }

    awaitable<void> act() {
        auto self = shared_from_this();
        bool carry_on = true;
        for (const Step& step : script_.steps) {
            carry_on = co_await std::visit([this](const auto& s) { return run(s); }, step);
            if (!carry_on || closed_) break;
        }
        if (carry_on && !closed_) co_await serve();
        co_await flush();
        close();
    }

    awaitable<bool> run(const AwaitRequest& step) {
        for (;;) {
            for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
                if (!step.op.empty() && text_member(it->json, "op") != step.op) continue;
                labels_[step.label] = text_member(it->json, "id");
                inbox_.erase(it);
                co_return true;
            }
            if (read_ended_ || closed_) co_return false;
            co_await inbox_signal_.wait();
        }
    }

    awaitable<bool> run(const Reply& step) {
        Json body{{"id", labels_[step.to]}};
        for (const auto& [key, value] : step.body.items())
            if (key != "id") body[key] = value;
        queue_frame(body);
        co_return true;
    }

    awaitable<bool> run(const Send& step) {
        queue_frame(step.body);
        co_return true;
    }

    awaitable<bool> run(const SendText& step) {
        queue(frame_bytes(step.text));
        co_return true;
    }

    awaitable<bool> run(const SendBytes& step) {
        queue(step.bytes);
        co_return true;
    }

    awaitable<bool> run(const SendEvents& step) {
        // The bodies differ only in their seq, so they are stamped from two
        // halves rather than serialised one by one: the engine must outrun the
        // client it is measured against.
        const std::string head = R"({"version":1,"event":)" + dump(Json(step.name)) + R"(,"seq":)";
        std::string tail = dump(step.members);
        tail = tail.size() > 2 ? "," + tail.substr(1) : "}";
        std::string chunk;
        for (std::uint64_t i = 0; i < step.count && !closed_; ++i) {
            chunk += frame_bytes(head + std::to_string(step.first_seq + i) + tail);
            if (chunk.size() >= 64 * 1024) {
                queue(std::move(chunk));
                chunk.clear();
                co_await wait_for_room();
            }
        }
        queue(std::move(chunk));
        co_return true;
    }

    awaitable<bool> run(const Sleep& step) {
        sleep_timer_.expires_after(step.duration);
        std::error_code ec;
        co_await sleep_timer_.async_wait(asio::redirect_error(use_awaitable, ec));
        co_return !closed_;
    }

    awaitable<bool> run(const Close&) {
        co_await flush();
        co_return false;
    }

    awaitable<bool> run(const Hold&) {
        while (!read_ended_ && !closed_) co_await inbox_signal_.wait();
        co_return false;
    }

    // Answers every request by the rules, in arrival order, until the client
    // has gone.
    awaitable<void> serve() {
        while (!inbox_.empty() && !closed_) {
            Request request = std::move(inbox_.front());
            inbox_.pop_front();
            answer(request.json);
        }
        serving_ = true;
        while (!read_ended_ && !closed_) co_await inbox_signal_.wait();
    }

    void answer(const Json& request) {
        if (!request.is_object()) return;
        auto id = request.find("id");
        if (id == request.end() || !id->is_string()) return;
        const std::string op = text_member(request, "op");

        // A live state answers first; what it does not know falls to the rules.
        if (script_.operations) {
            if (auto live = script_.operations->answer(request)) {
                Json body{{"id", *id}};
                for (const auto& [key, value] : live->body.items())
                    if (key != "id") body[key] = value;
                if (live->delay.count() == 0)
                    queue_frame(body);
                else
                    queue_later(live->delay, [body = std::move(body)] { return std::optional<Json>(body); });
                answered_by_state_ = true;
                for (LaterFrame& later : live->then) queue_from_live_state(std::move(later));
                return;
            }
        }

        const Rule* rule = nullptr;
        for (const Rule& candidate : script_.rules)
            if (candidate.op == op) {
                rule = &candidate;
                break;
            }
        Json body{{"id", *id}};
        if (rule) {
            if (!rule->answer) return;
            for (const auto& [key, value] : rule->answer->items()) body[key] = value;
        } else if (script_.refuse_unknown) {
            const Json refused = refusal("E_UNKNOWN_OP", "unknown operation");
            for (const auto& [key, value] : refused.items()) body[key] = value;
        } else {
            return;
        }
        if (!rule || rule->delay.count() == 0) {
            queue_frame(body);
            return;
        }
        queue_later(rule->delay, [body = std::move(body)] { return std::optional<Json>(body); });
    }

    // Sends a rule's answer once `delay` has passed, without holding up other answers.
    void queue_later(Millis delay, std::function<std::optional<Json>()> make) {
        auto self = shared_from_this();
        asio::co_spawn(
            socket_.get_executor(),
            [self, delay, make = std::move(make)]() -> awaitable<void> {
                asio::steady_timer timer(self->socket_.get_executor(), delay);
                self->delayed_.insert(&timer);
                std::error_code ec;
                co_await timer.async_wait(asio::redirect_error(use_awaitable, ec));
                self->delayed_.erase(&timer);
                if (auto frame = make(); frame && !frame->is_null()) self->queue_frame(*frame);
            },
            asio::detached);
    }

    static std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

    DevEngine::State& engine_;
    Socket socket_;
    std::size_t index_;
    const ConnectionScript& script_;

    std::deque<Request> inbox_;
    bool read_ended_ = false;
    bool serving_ = false;  // the steps are done: the reader answers requests itself
    Signal inbox_signal_;

    std::deque<std::string> outbox_;
    std::size_t queued_bytes_ = 0;
    bool writing_ = false;
    Signal outbox_signal_;
    Signal drained_signal_;

    asio::steady_timer sleep_timer_;
    std::set<asio::steady_timer*> delayed_;
    std::map<std::string, std::string> labels_;
    bool closed_ = false;
    bool answered_by_state_ = false;
};

namespace {

awaitable<void> accept_loop(DevEngine::State& engine) {
    for (;;) {
        std::error_code ec;
        Socket socket = co_await engine.acceptor.async_accept(asio::redirect_error(use_awaitable, ec));
        if (engine.stopping) co_return;
        if (ec) {
            if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor) co_return;
            continue;
        }
        std::size_t index;
        {
            std::lock_guard lock(engine.mutex);
            index = engine.accepted++;
            ++engine.open;
        }
        engine.changed.notify_all();
        auto connection = std::make_shared<Connection>(engine, std::move(socket), index);
        std::erase_if(engine.live, [](const auto& weak) { return weak.expired(); });
        engine.live.push_back(connection);
        connection->begin();
    }
}

}  // namespace

Json ClientFrame::json() const {
    Json value = Json::parse(body, nullptr, false);
    return value.is_discarded() ? Json(nullptr) : value;
}

std::string ClientFrame::op() const {
    Json value = json();
    if (!value.is_object()) return {};
    auto it = value.find("op");
    return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::expected<std::unique_ptr<DevEngine>, EngineError> DevEngine::start(EngineOptions options) {
    auto state = std::make_shared<State>();
    state->script = std::move(options.script);
    if (state->script.connections.empty()) state->script.connections.push_back(default_connection());
    state->path = options.socket_dir / socket_name;

    auto failed = [&](const std::error_code& ec) {
        return std::unexpected(EngineError{"could not listen on " + state->path.string() + ": " + ec.message()});
    };
    std::error_code ec;
    std::filesystem::create_directories(options.socket_dir, ec);
    if (ec) return failed(ec);
    // A socket file left by an engine that did not stop cleanly blocks bind.
    std::filesystem::remove(state->path, ec);
    asio::local::stream_protocol::endpoint endpoint(state->path.string());
    state->acceptor.open(endpoint.protocol(), ec);
    if (!ec) state->acceptor.bind(endpoint, ec);
    if (!ec) state->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return failed(ec);
    // Clients of every user connect; which engine they trust is their check.
    std::filesystem::permissions(state->path, std::filesystem::perms(0666), ec);

    asio::co_spawn(state->io, accept_loop(*state), asio::detached);
    std::unique_ptr<DevEngine> engine(new DevEngine(state));
    engine->thread_ = std::thread([state] { state->io.run(); });
    return engine;
}

DevEngine::DevEngine(std::shared_ptr<State> state) : state_(std::move(state)) {}

DevEngine::~DevEngine() { stop(); }

void DevEngine::stop() {
    if (!thread_.joinable()) return;
    asio::post(state_->io, [state = state_] {
        state->stopping = true;
        std::error_code ignored;
        state->acceptor.close(ignored);
        for (auto& weak : state->live)
            if (auto connection = weak.lock()) connection->close();
        state->live.clear();
        for (auto* timer : state->state_timers) timer->cancel();
        state->guard.reset();
    });
    thread_.join();
    std::error_code ignored;
    std::filesystem::remove(state_->path, ignored);
}

const std::filesystem::path& DevEngine::socket_path() const { return state_->path; }

std::vector<ClientFrame> DevEngine::frames() const {
    std::lock_guard lock(state_->mutex);
    return state_->frames;
}

std::size_t DevEngine::connections_accepted() const {
    std::lock_guard lock(state_->mutex);
    return state_->accepted;
}

std::size_t DevEngine::connections_open() const {
    std::lock_guard lock(state_->mutex);
    return state_->open;
}

bool DevEngine::wait_for_frames(std::size_t count, Millis timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->frames.size() >= count; });
}

bool DevEngine::wait_for_connections(std::size_t count, Millis timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->accepted >= count; });
}

bool DevEngine::wait_for_open_at_most(std::size_t count, Millis timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->open <= count; });
}

}  // namespace ortavo::dev_engine
