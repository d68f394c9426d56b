#pragma once
// An io_context run by a few threads of its own, as the host's async runtime
// runs its tasks; the context is kept from running dry until stop().

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <optional>
#include <thread>
#include <vector>

namespace test_support {

class IoThreads {
 public:
  explicit IoThreads(int threads = 2) {
    for (int i = 0; i < threads; ++i) runners_.emplace_back([this] { io_.run(); });
  }
  ~IoThreads() { stop(); }
  IoThreads(const IoThreads&) = delete;
  IoThreads& operator=(const IoThreads&) = delete;

  asio::io_context& io() { return io_; }

  // Stops the context and joins its threads; what is still queued is dropped.
  void stop() {
    guard_.reset();
    io_.stop();
    for (auto& runner : runners_)
      if (runner.joinable()) runner.join();
  }

 private:
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_{io_.get_executor()};
  std::vector<std::thread> runners_;
};

}  // namespace test_support
