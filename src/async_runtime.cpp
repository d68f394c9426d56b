#include "async_runtime.hpp"

#include <algorithm>

namespace ortavo_app::async_runtime {

AsyncRuntime::AsyncRuntime(std::size_t threads, std::size_t blocking_threads)
    : thread_count_(threads != 0 ? threads : 2),
      blocking_count_(std::max<std::size_t>(1, blocking_threads)),
      guard_(asio::make_work_guard(io_)) {}

AsyncRuntime::~AsyncRuntime() { stop(); }

void AsyncRuntime::start() {
  if (!threads_.empty() || blocking_) return;
  blocking_.emplace(blocking_count_);
  threads_.reserve(thread_count_);
  for (std::size_t i = 0; i < thread_count_; ++i) threads_.emplace_back([this] { io_.run(); });
}

void AsyncRuntime::stop() {
  guard_.reset();
  io_.stop();
  for (std::thread& thread : threads_) {
    if (!thread.joinable()) continue;
    // A task that ends the runtime cannot wait for its own thread.
    if (thread.get_id() == std::this_thread::get_id())
      thread.detach();
    else
      thread.join();
  }
  threads_.clear();
  if (blocking_) {
    blocking_->stop();
    blocking_->join();
  }
}

}  // namespace ortavo_app::async_runtime
