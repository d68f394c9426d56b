#include "common/async.hpp"

#include <asio/async_result.hpp>
#include <asio/error.hpp>

#include <algorithm>

namespace ortavo::async {

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
  }
  return *this;
}

void AsyncMutex::Guard::release() {
  if (owner_) std::exchange(owner_, nullptr)->unlock();
}

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
  {
    std::lock_guard lock(mutex_);
    if (!locked_) {
      locked_ = true;
      co_return Guard(this);
    }
  }
  Parker parker(co_await asio::this_coro::executor);
  bool taken = false;
  // A frame destroyed while it waits leaves the queue, and passes on a lock
  // that was already handed to it.
  OnScopeExit forget{[this, &parker, &taken] {
    if (taken) return;
    bool handed = false;
    {
      std::lock_guard lock(mutex_);
      std::erase(waiters_, &parker);
      handed = parker.woken();
    }
    if (handed) unlock();
  }};
  {
    std::lock_guard lock(mutex_);
    if (!locked_) {
      locked_ = true;
      taken = true;
      co_return Guard(this);
    }
    parker.arm();
    waiters_.push_back(&parker);
  }
  co_await parker.wait(Clock::time_point::max());
  std::lock_guard lock(mutex_);
  // Woken means the lock was handed over, even when a cancellation raced with it.
  if (parker.woken()) {
    taken = true;
    co_return Guard(this);
  }
  std::erase(waiters_, &parker);
  taken = true;
  co_return Guard();
}

void AsyncMutex::unlock() {
  std::lock_guard lock(mutex_);
  if (waiters_.empty()) {
    locked_ = false;
    return;
  }
  // Hand the lock straight to the longest waiter, so nobody can overtake it.
  waiters_.front()->wake();
  waiters_.pop_front();
}

}  // namespace ortavo::async
