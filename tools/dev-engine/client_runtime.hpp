// A pipe client on a multi-threaded runtime of its own, as the interface
// process runs it: what tests and benchmarks drive against the dev engine.
#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "ortavo-ipc/client.hpp"

namespace ortavo::dev_engine {

class ClientRuntime {
public:
    using Answer = std::expected<json::Value, ipc::ClientError>;

    explicit ClientRuntime(int threads = 3);
    ~ClientRuntime();  // ends the client's link task, then the runtime
    ClientRuntime(const ClientRuntime&) = delete;
    ClientRuntime& operator=(const ClientRuntime&) = delete;

    void start_client(const ipc::ClientConfig& config, std::size_t owner_capacity);

    // The next event on the owner's channel; nothing when the channel closed
    // or `timeout` passed (the runtime is then unusable for further events).
    std::optional<ipc::ClientEvent> next_event(std::chrono::milliseconds timeout);

    std::future<Answer> request(std::string op, json::Value params = json::Value::object());

    asio::io_context& io() { return io_; }
    ortavo::async::Receiver<ipc::ClientEvent>& events() { return *events_; }
    const ipc::ServiceClient& client() const { return *started_.client; }

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::vector<std::thread> runners_;
    std::optional<ortavo::async::Receiver<ipc::ClientEvent>> events_;
    ipc::StartedClient started_;
};

}  // namespace ortavo::dev_engine
