#include "tools/dev-engine/client_runtime.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

namespace ortavo::dev_engine {

ClientRuntime::ClientRuntime(int threads) : guard_(asio::make_work_guard(io_)) {
    for (int i = 0; i < threads; ++i) runners_.emplace_back([this] { io_.run(); });
}

ClientRuntime::~ClientRuntime() {
    if (started_.client) started_.task.abort();
    events_.reset();
    guard_.reset();
    io_.stop();
    for (auto& runner : runners_) runner.join();
}

void ClientRuntime::start_client(const ipc::ClientConfig& config, std::size_t owner_capacity) {
    auto [sender, receiver] = ortavo::async::make_channel<ipc::ClientEvent>(owner_capacity);
    events_.emplace(std::move(receiver));
    started_ = ipc::client_start(io_.get_executor(), config, std::move(sender));
}

std::optional<ipc::ClientEvent> ClientRuntime::next_event(std::chrono::milliseconds timeout) {
    auto event = asio::co_spawn(io_, events_->receive(), asio::use_future);
    if (event.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return event.get();
}

std::future<ClientRuntime::Answer> ClientRuntime::request(std::string op, json::Value params) {
    return asio::co_spawn(io_, ipc::client_request(*started_.client, std::move(op), std::move(params)),
                          asio::use_future);
}

}  // namespace ortavo::dev_engine
