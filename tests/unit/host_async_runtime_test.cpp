// The interface process's async runtime as it is built by default: few threads, but more than one in each
// pool, so that a task that holds its thread (a command's blocking step, a slow handler) never holds up the
// rest.
#include <gtest/gtest.h>

#include <asio/post.hpp>

#include <chrono>
#include <future>
#include <latch>

#include "async_runtime.hpp"

namespace {

using namespace std::chrono_literals;

// Posts two handlers that each wait for the other: they end only if two threads run them at once.
bool runs_two_at_once(const asio::any_io_executor& executor) {
  auto both = std::make_shared<std::latch>(2);
  std::promise<void> first_done, second_done;
  auto first = first_done.get_future(), second = second_done.get_future();
  for (auto* done : {&first_done, &second_done})
    asio::post(executor, [both, done] {
      both->arrive_and_wait();
      done->set_value();
    });
  const bool ended =
      first.wait_for(10s) == std::future_status::ready && second.wait_for(10s) == std::future_status::ready;
  // Release a handler left waiting, so the runtime can stop.
  if (!ended) both->count_down();
  return ended;
}

TEST(AsyncRuntime, DefaultPoolsEachRunTwoHandlersAtOnce) {
  ortavo_app::async_runtime::AsyncRuntime runtime;
  runtime.start();
  EXPECT_TRUE(runs_two_at_once(runtime.executor()));
  EXPECT_TRUE(runs_two_at_once(runtime.blocking_executor()));
  runtime.stop();
}

}  // namespace
