#include "common/async.hpp"

#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace ortavo::async {
namespace {

using namespace std::chrono_literals;
using Outcome = Parker::Outcome;

// Runs `io` until `task` has ended; other work may still be pending then.
template <typename T>
T finish(asio::io_context& io, asio::awaitable<T> task) {
  auto result = asio::co_spawn(io, std::move(task), asio::use_future);
  io.restart();
  while (result.wait_for(0s) != std::future_status::ready) io.run_one();
  return result.get();
}

TEST(Parker, EndsByWakeDeadlineOrCancellation) {
  asio::io_context io;
  {
    // A wake from a thread outside the runtime.
    Parker parker(io.get_executor());
    parker.arm();
    std::thread waker([&] {
      std::this_thread::sleep_for(10ms);
      parker.wake();
    });
    EXPECT_EQ(finish(io, parker.wait(Clock::now() + 10s)), Outcome::woken);
    waker.join();
  }
  {
    // A wake before the wait has started is kept.
    Parker parker(io.get_executor());
    parker.arm();
    parker.wake();
    EXPECT_EQ(finish(io, parker.wait(Clock::time_point::max())), Outcome::woken);
  }
  {
    Parker parker(io.get_executor());
    parker.arm();
    const auto start = Clock::now();
    EXPECT_EQ(finish(io, parker.wait(start + 20ms)), Outcome::deadline);
    EXPECT_GE(Clock::now() - start, 20ms);
  }
  {
    Parker parker(io.get_executor());
    parker.arm();
    asio::cancellation_signal cancel;
    std::optional<Outcome> outcome;
    asio::co_spawn(io, parker.wait(Clock::time_point::max()),
                   asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr, Outcome o) { outcome = o; }));
    io.restart();
    io.run_for(5ms);
    EXPECT_FALSE(outcome);
    cancel.emit(asio::cancellation_type::terminal);
    io.restart();
    while (!outcome) io.run_one();
    EXPECT_EQ(*outcome, Outcome::cancelled);
  }
}

TEST(Parker, AnEarlierWaitsDeadlineDoesNotEndALaterWait) {
  asio::io_context io;
  Parker parker(io.get_executor());
  parker.arm();
  std::thread waker([&] { parker.wake(); });
  EXPECT_EQ(finish(io, parker.wait(Clock::now() + 20ms)), Outcome::woken);
  waker.join();

  parker.arm();
  std::optional<Outcome> outcome;
  asio::co_spawn(io, parker.wait(Clock::time_point::max()), [&](std::exception_ptr, Outcome o) { outcome = o; });
  io.restart();
  io.run_for(50ms);
  EXPECT_FALSE(outcome) << "the first wait's deadline has passed, but it was not this wait's";
  parker.wake();
  io.restart();
  while (!outcome) io.run_one();
  EXPECT_EQ(*outcome, Outcome::woken);
}

// Sets its flag when the frame holding it goes.
struct Gone {
  bool* flag;
  ~Gone() { *flag = true; }
};

asio::awaitable<void> receive_forever(Receiver<int> receiver, bool* gone) {
  Gone mark{gone};
  co_await receiver.receive();
}

asio::awaitable<void> send_into_full(Sender<int> sender, bool* gone) {
  Gone mark{gone};
  co_await sender.send(2);
}

asio::awaitable<void> await_one_shot(OneShotReceiver<int> receiver, bool* gone) {
  Gone mark{gone};
  co_await receiver.wait_until(Clock::time_point::max());
}

asio::awaitable<void> lock_and_hold(AsyncMutex* mutex, bool* gone) {
  Gone mark{gone};
  auto guard = co_await mutex->lock();
}

// A runtime that shuts down with coroutines parked destroys them, and what
// they waited on stays usable without touching them (the sanitizer build
// sees any use of a destroyed waiter).
TEST(Parker, ShuttingRuntimeDestroysParkedCoroutines) {
  auto [idle_sender, idle_receiver] = make_channel<int>(1);
  auto [full_sender, full_receiver] = make_channel<int>(1);
  ASSERT_TRUE(full_sender.try_send(1));
  auto [cell_sender, cell_receiver] = make_one_shot<int>();
  AsyncMutex mutex;
  bool gone[4] = {};
  {
    asio::io_context io;
    auto held = finish(io, mutex.lock());
    asio::co_spawn(io, lock_and_hold(&mutex, &gone[3]), asio::detached);
    asio::co_spawn(io, receive_forever(std::move(idle_receiver), &gone[0]), asio::detached);
    asio::co_spawn(io, send_into_full(full_sender, &gone[1]), asio::detached);
    asio::co_spawn(io, await_one_shot(std::move(cell_receiver), &gone[2]), asio::detached);
    io.restart();
    io.run_for(10ms);
    EXPECT_FALSE(gone[0] || gone[1] || gone[2] || gone[3]);
    // Handed to the waiter, which the shut-down then destroys: the lock must pass on.
    held.release();
  }
  EXPECT_TRUE(gone[0] && gone[1] && gone[2] && gone[3]);
  EXPECT_FALSE(idle_sender.try_send(5)) << "the receiver went with its frame";
  EXPECT_EQ(full_receiver.try_receive().first, Receiver<int>::TryStatus::item);
  cell_sender.send(1);
  asio::io_context again;
  auto relocked = asio::co_spawn(again, mutex.lock(), asio::use_future);
  again.run_for(100ms);
  // The future is set on a thread of its own, a moment after the runtime has run.
  ASSERT_EQ(relocked.wait_for(5s), std::future_status::ready) << "the lock must be free again";
  EXPECT_TRUE(relocked.get());
}

TEST(AsyncMutex, ServesWaitersInArrivalOrderAndSkipsTheCancelled) {
  asio::io_context io;
  AsyncMutex mutex;
  auto held = finish(io, mutex.lock());
  ASSERT_TRUE(held);
  std::vector<int> order;
  asio::cancellation_signal cancel_second;
  for (int i = 1; i <= 3; ++i) {
    auto waiter = [&, i]() -> asio::awaitable<void> {
      auto guard = co_await mutex.lock();
      if (guard) order.push_back(i);
    };
    if (i == 2)
      asio::co_spawn(io, waiter, asio::bind_cancellation_slot(cancel_second.slot(), asio::detached));
    else
      asio::co_spawn(io, waiter, asio::detached);
  }
  io.restart();
  io.run_for(5ms);
  cancel_second.emit(asio::cancellation_type::terminal);
  io.restart();
  io.run_for(5ms);
  EXPECT_TRUE(order.empty());
  held.release();
  io.restart();
  io.run_for(10ms);
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

asio::awaitable<void> produce(Sender<std::uint64_t> sender, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) co_await sender.send(i);
}

asio::awaitable<std::uint64_t> consume_in_order(Receiver<std::uint64_t> receiver) {
  std::uint64_t next = 0;
  while (auto item = co_await receiver.receive()) {
    if (*item != next) co_return next;
    ++next;
  }
  co_return next;
}

// Both ends on a runtime of several threads, through a small channel: every
// item arrives once and in order, and the end follows the last one.
TEST(Channel, SmallChannelAcrossThreadsKeepsOrderAndEndsAfterTheLastItem) {
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back([&] { io.run(); });
  constexpr std::uint64_t count = 20000;
  auto [sender, receiver] = make_channel<std::uint64_t>(4);
  asio::co_spawn(io, produce(std::move(sender), count), asio::detached);
  auto received = asio::co_spawn(io, consume_in_order(std::move(receiver)), asio::use_future);
  ASSERT_EQ(received.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(received.get(), count);
  work.reset();
  for (auto& thread : threads) thread.join();
}

// The queue's ring wraps around and grows while wrapped; items keep their order through both, and what is
// queued when the receiver goes is dropped, not leaked or sent twice.
TEST(Channel, UnboundedChannelKeepsOrderAcrossTheRingsWrapAndGrowth) {
  auto [sender, receiver] = make_unbounded_channel<std::shared_ptr<int>>();
  int next_in = 0, next_out = 0;
  const auto send = [&](int count) {
    for (int i = 0; i < count; ++i) {
      auto item = std::make_shared<int>(next_in++);
      ASSERT_TRUE(sender.try_send(std::move(item)));
    }
  };
  const auto take = [&](int count) {
    for (int i = 0; i < count; ++i) {
      auto [status, item] = receiver.try_receive();
      ASSERT_EQ(status, Receiver<std::shared_ptr<int>>::TryStatus::item);
      EXPECT_EQ(**item, next_out++);
    }
  };
  send(6);
  take(5);   // the head is near the end of the first ring
  send(30);  // wraps, then grows twice while wrapped
  take(20);
  send(3);
  EXPECT_EQ(receiver.queued(), 14u);
  std::weak_ptr<int> last;
  {
    auto item = std::make_shared<int>(next_in++);
    last = item;
    ASSERT_TRUE(sender.try_send(std::move(item)));
  }
  take(14);
  EXPECT_FALSE(last.expired());
  receiver.reset();
  EXPECT_TRUE(last.expired());
}

}  // namespace
}  // namespace ortavo::async
