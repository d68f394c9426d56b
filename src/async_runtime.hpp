#pragma once
// The interface process's multi-threaded async runtime: asynchronous
// commands, the service-link and system-proxy tasks and the pipe client's
// tasks run on its threads, never on the main thread; its pool takes blocking
// work. Its executor can be handed out at once; its threads start only with
// start(), so that the start-up installs the journal layer before any thread
// of its own runs.

#include <asio/any_io_executor.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>

#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

namespace ortavo_app::async_runtime {

class AsyncRuntime {
 public:
  // Zero threads: two. The tasks wait for the engine, the pipe and timers, never on a thread, so two keep
  // every one of them moving; each further thread costs its stack and, once it allocates, a malloc arena of
  // its own, on every core of a large machine. The blocking pool keeps four: an elevation waits there for as
  // long as the desktop's password prompt is open, and the program lists read files there meanwhile.
  explicit AsyncRuntime(std::size_t threads = 0, std::size_t blocking_threads = 4);
  // Stops the runtime and joins its threads; tasks still parked are dropped.
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  asio::any_io_executor executor() { return io_.get_executor(); }
  // Valid once started.
  asio::any_io_executor blocking_executor() { return blocking_->get_executor(); }

  // Starts the threads; later calls do nothing.
  void start();
  // Stops taking work and joins the threads. Safe to call twice.
  void stop();

 private:
  std::size_t thread_count_;
  std::size_t blocking_count_;
  // Told to expect one thread, the scheduler keeps what a handler starts or wakes on that handler's thread
  // and stops waking an idle thread to take the reactor over after every completion: a request's answer
  // then wakes its waiter where the pump ran, and an idle second costs its two wake-ups, not seven. Work
  // posted from outside (the main thread's commands) still goes to any idle thread, and the scheduler keeps
  // its locks, so every thread may run it.
  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::optional<asio::thread_pool> blocking_;
  std::vector<std::thread> threads_;
};

}  // namespace ortavo_app::async_runtime
