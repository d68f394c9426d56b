#include "ortavo-ipc/async.hpp"

#include <asio/async_result.hpp>
#include <asio/error.hpp>

#include <algorithm>

namespace ortavo::ipc {

void Parker::wake() {
    woken_ = true;
    // Nothing to cancel when the wait has not started yet: it sees `woken_`
    // when it starts and completes at once.
    timer_.cancel();
}

asio::awaitable<Parker::Outcome> Parker::wait(std::mutex& owner, Clock::time_point deadline) {
    std::error_code ec;
    auto token = asio::redirect_error(asio::use_awaitable, ec);
    co_await asio::async_initiate<decltype(token), void(std::error_code)>(
        [this, &owner, deadline](auto handler) {
            std::lock_guard lock(owner);
            timer_.expires_at(woken_ ? Clock::time_point::min() : deadline);
            timer_.async_wait(std::move(handler));
        },
        token);
    std::lock_guard lock(owner);
    if (woken_) co_return Outcome::woken;
    if (!ec) co_return Outcome::deadline;
    co_return Outcome::cancelled;
}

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
    Parker parker(co_await asio::this_coro::executor);
    {
        std::lock_guard lock(mutex_);
        if (!locked_) {
            locked_ = true;
            co_return Guard(this);
        }
        parker.arm();
        waiters_.push_back(&parker);
    }
    co_await parker.wait(mutex_, Clock::time_point::max());
    std::lock_guard lock(mutex_);
    // Woken means the lock was handed over, even when a cancellation raced with it.
    if (parker.woken()) co_return Guard(this);
    std::erase(waiters_, &parker);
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

}  // namespace ortavo::ipc
