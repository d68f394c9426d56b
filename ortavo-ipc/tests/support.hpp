// Test helpers: run coroutines to completion on a private io_context.
#pragma once

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/local/connect_pair.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <optional>
#include <utility>

namespace ortavo::ipc::testing {

inline void rethrow(std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
}

// Runs the io_context until `task` has finished; other work (a pump, say)
// may still be pending afterwards.
template <typename T>
T run(asio::io_context& io, asio::awaitable<T> task) {
    std::optional<T> result;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { result.emplace(co_await std::move(task)); }, rethrow);
    io.restart();
    while (!result) io.run_one();
    return std::move(*result);
}

inline void run(asio::io_context& io, asio::awaitable<void> task) {
    bool done = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await std::move(task);
            done = true;
        },
        rethrow);
    io.restart();
    while (!done) io.run_one();
}

inline std::pair<asio::local::stream_protocol::socket, asio::local::stream_protocol::socket> socket_pair(
    asio::io_context& io) {
    asio::local::stream_protocol::socket a(io), b(io);
    asio::local::connect_pair(a, b);
    return {std::move(a), std::move(b)};
}

inline asio::awaitable<void> sleep_for(std::chrono::nanoseconds d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace ortavo::ipc::testing

#include "common/json.hpp"
#include "ortavo-ipc/frame.hpp"
#include "tests/support/scratch.hpp"

#include <asio/local/stream_protocol.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ortavo::ipc::testing {

// A socket path in a fresh temporary folder, removed with the object.
struct SocketPath {
    test_support::ScratchFolder scratch{"ortavo-ipc-test"};
    std::string dir = scratch.path().string();
    std::string path = dir + "/OrtaVo.Control.v1";
};

// A tiny engine side: frames as JSON text in and out.
inline asio::awaitable<std::string> read_text(asio::local::stream_protocol::socket& socket) {
    auto frame = co_await read_frame(socket, engine_frame_limit);
    if (!frame || !*frame) co_return std::string();
    co_return std::move(**frame);
}

inline asio::awaitable<json::Value> read_json(asio::local::stream_protocol::socket& socket) {
    auto text = co_await read_text(socket);
    auto doc = json::parse(text);
    co_return doc ? doc->value : json::Value();
}

inline asio::awaitable<void> send_text(asio::local::stream_protocol::socket& socket, std::string body) {
    co_await write_frame(socket, body, engine_frame_limit);
}

}  // namespace ortavo::ipc::testing

#include "ortavo-ipc/connection.hpp"
#include "ortavo-ipc/pump.hpp"
#include "platform/pipe.hpp"

namespace ortavo::ipc::testing {

// A connection whose pump reads one end of a socket pair; the test plays the
// engine on the other end.
struct Wire {
    explicit Wire(std::size_t event_capacity = 256,
                  Deadlines deadlines = {std::make_shared<const DeadlineTable>(), std::chrono::seconds(2), {}},
                  std::optional<int> client_send_buffer = std::nullopt)
        : engine(io) {
        PipeSocket client(io);
        asio::local::connect_pair(client, engine);
        if (client_send_buffer) client.set_option(asio::socket_base::send_buffer_size(*client_send_buffer));
        PipeSocket write(io);
        write.assign(asio::local::stream_protocol(), *platform::duplicate_pipe(client.native_handle()));
        connection = std::make_shared<ClientConnection>(std::move(write), std::move(deadlines), 1);
        auto [sender, receiver] = async::make_channel<ServiceEvent>(event_capacity);
        events.emplace(std::move(receiver));
        pump = spawn_pump(io.get_executor(), std::move(client), connection, std::move(sender), closed);
    }

    // Every event queued so far.
    std::vector<ServiceEvent> queued_events() {
        std::vector<ServiceEvent> out;
        for (;;) {
            auto [status, event] = events->try_receive();
            if (status != async::Receiver<ServiceEvent>::TryStatus::item) return out;
            out.push_back(std::move(*event));
        }
    }

    std::string close_text() const {
        auto reason = closed->get();
        return reason ? close_reason_debug(*reason) : "(open)";
    }

    asio::io_context io;
    PipeSocket engine;
    std::shared_ptr<ClientConnection> connection;
    std::optional<async::Receiver<ServiceEvent>> events;
    std::shared_ptr<CloseCell> closed = std::make_shared<CloseCell>();
    PumpHandle pump;
};

}  // namespace ortavo::ipc::testing

#include <asio/detached.hpp>

#include <functional>

namespace ortavo::ipc::testing {

// An engine on a Unix socket: accepts connections one after the other and
// hands each to `serve`, noting every frame the client wrote.
class TestEngine {
public:
    using Serve = std::function<asio::awaitable<void>(TestEngine&, PipeSocket&, int connection)>;

    TestEngine(asio::io_context& io, std::string path, Serve serve)
        : acceptor_(io, asio::local::stream_protocol::endpoint(path)), serve_(std::move(serve)) {
        asio::co_spawn(io, accept_loop(), asio::detached);
    }
    ~TestEngine() {
        std::error_code ignored;
        acceptor_.close(ignored);
    }

    // Reads one frame and notes it; "" when the client closed.
    asio::awaitable<std::string> receive(PipeSocket& socket) {
        auto text = co_await read_text(socket);
        received.push_back(text);
        co_return text;
    }

    // Reads the hello and accepts it with the given contract version.
    asio::awaitable<void> accept_hello(PipeSocket& socket, int version = 1, std::string snapshot = R"({"seq":10})") {
        co_await receive(socket);
        co_await send_text(socket, R"({"id":"1","ok":true,"version":)" + std::to_string(version) +
                                       R"(,"role":"user","service":{"version":"9.9","os":"linux"},"snapshot":)" +
                                       snapshot + "}");
    }

    asio::awaitable<void> accept_subscribe(PipeSocket& socket, int seq = 11) {
        co_await receive(socket);
        co_await send_text(socket, R"({"id":"2","ok":true,"seq":)" + std::to_string(seq) + "}");
    }

    std::vector<std::string> received;
    int connections = 0;

private:
    asio::awaitable<void> accept_loop() {
        for (;;) {
            std::error_code ec;
            PipeSocket socket(acceptor_.get_executor());
            co_await acceptor_.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) co_return;
            const int index = connections++;
            co_await serve_(*this, socket, index);
        }
    }

    asio::local::stream_protocol::acceptor acceptor_;
    Serve serve_;
};

}  // namespace ortavo::ipc::testing
