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

template <typename T>
T run(asio::io_context& io, asio::awaitable<T> task) {
    std::optional<T> result;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { result.emplace(co_await std::move(task)); }, rethrow);
    io.restart();
    io.run();
    return std::move(*result);
}

inline void run(asio::io_context& io, asio::awaitable<void> task) {
    asio::co_spawn(io, std::move(task), rethrow);
    io.restart();
    io.run();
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
