// Small async building blocks on top of Asio coroutines: a FIFO async mutex,
// a one-shot cell, a watch cell and a bounded channel with sender and
// receiver ends.
//
// They are our own because the modules need semantics that Asio 1.22 does not
// give: a channel whose queued items survive the last sender going away and
// whose senders learn at once that the receiver is gone, a lock that serves
// waiters strictly in arrival order, and cells that any runtime thread may
// fill. Every wait is a Parker's (park.hpp): a waiting coroutine counts as
// outstanding work of its runtime, the caller's per-operation cancellation
// reaches it in the ordinary way, and a wake costs no timer and no thread hop.
#pragma once

#include "common/park.hpp"

#include <asio/awaitable.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace ortavo::async {

// An asynchronous lock whose waiters are served in the order in which they asked.
class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* owner) : owner_(owner) {}
    Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept;
    ~Guard() { release(); }
    void release();
    explicit operator bool() const { return owner_ != nullptr; }

   private:
    AsyncMutex* owner_ = nullptr;
  };

  // An empty guard means the caller was cancelled while it waited.
  asio::awaitable<Guard> lock();

 private:
  friend class Guard;
  void unlock();

  std::mutex mutex_;
  bool locked_ = false;
  std::deque<Parker*> waiters_;
};

namespace detail {

// A first-in first-out queue on one ring of slots that grows to its working size and stays there, so that
// a channel in steady use allocates nothing per item (a deque takes a block every few items, and one for
// every item as large as a client event).
template <typename T>
class RingQueue {
 public:
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  T& front() { return *slots_[head_]; }
  void push_back(T value) {
    if (count_ == slots_.size()) grow();
    slots_[(head_ + count_) % slots_.size()].emplace(std::move(value));
    ++count_;
  }
  void pop_front() {
    slots_[head_].reset();
    head_ = (head_ + 1) % slots_.size();
    --count_;
  }
  void swap(RingQueue& other) noexcept {
    slots_.swap(other.slots_);
    std::swap(head_, other.head_);
    std::swap(count_, other.count_);
  }

 private:
  void grow() {
    std::vector<std::optional<T>> grown(std::max<std::size_t>(8, slots_.size() * 2));
    for (std::size_t i = 0; i < count_; ++i) grown[i] = std::move(slots_[(head_ + i) % slots_.size()]);
    slots_.swap(grown);
    head_ = 0;
  }

  std::vector<std::optional<T>> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

template <typename T>
struct OneShotState {
  std::mutex mutex;
  std::optional<T> value;
  bool closed = false;
  Parker* waiter = nullptr;
};

template <typename T>
struct ChannelState {
  explicit ChannelState(std::size_t cap) : capacity(cap) {}
  std::mutex mutex;
  RingQueue<T> items;
  std::size_t capacity;
  std::size_t senders = 1;
  bool receiver_alive = true;
  Parker* receiver_waiting = nullptr;
  std::deque<Parker*> senders_waiting;

  // With the mutex held.
  void wake_one_sender() {
    if (!senders_waiting.empty()) {
      senders_waiting.front()->wake();
      senders_waiting.pop_front();
    }
  }
};

}  // namespace detail

// The sending end of a one-shot cell. Dropping it without a value closes the cell.
template <typename T>
class OneShotSender {
 public:
  OneShotSender() = default;
  explicit OneShotSender(std::shared_ptr<detail::OneShotState<T>> state) : state_(std::move(state)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneShotSender() { close(); }

  // Hands the value over; a receiver that is already gone simply never sees it.
  void send(T value) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (!state_->closed) {
      state_->value = std::move(value);
      state_->closed = true;
      if (state_->waiter) state_->waiter->wake();
    }
    state_.reset();
  }

  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    if (state_->waiter) state_->waiter->wake();
    state_.reset();
  }

 private:
  std::shared_ptr<detail::OneShotState<T>> state_;
};

template <typename T>
class OneShotReceiver {
 public:
  explicit OneShotReceiver(std::shared_ptr<detail::OneShotState<T>> state) : state_(std::move(state)) {}

  enum class Status { value, closed, deadline, cancelled };
  struct Result {
    Status status;
    std::optional<T> value;
  };

  // Waits for the value, the cell's closing, or the deadline. A value that is
  // there when the deadline passes wins.
  asio::awaitable<Result> wait_until(Clock::time_point deadline) {
    if (auto ready = take()) co_return std::move(*ready);
    Parker parker(co_await asio::this_coro::executor);
    OnScopeExit forget{[state = state_, &parker] {
      std::lock_guard lock(state->mutex);
      if (state->waiter == &parker) state->waiter = nullptr;
    }};
    for (;;) {
      {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) break;
        parker.arm();
        state_->waiter = &parker;
      }
      auto outcome = co_await parker.wait(deadline);
      {
        std::lock_guard lock(state_->mutex);
        state_->waiter = nullptr;
        if (state_->closed) break;
      }
      if (outcome == Parker::Outcome::deadline) co_return Result{Status::deadline, std::nullopt};
      if (outcome == Parker::Outcome::cancelled) co_return Result{Status::cancelled, std::nullopt};
    }
    co_return std::move(*take());
  }

 private:
  std::optional<Result> take() {
    std::lock_guard lock(state_->mutex);
    if (!state_->closed) return std::nullopt;
    if (state_->value) return Result{Status::value, std::exchange(state_->value, std::nullopt)};
    return Result{Status::closed, std::nullopt};
  }

  std::shared_ptr<detail::OneShotState<T>> state_;
};

template <typename T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
  auto state = std::make_shared<detail::OneShotState<T>>();
  return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

// A value that one writer replaces and any thread reads at any time without waiting.
template <typename T>
class WatchCell {
 public:
  explicit WatchCell(T initial) : value_(std::move(initial)) {}
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_;
};

// The sending end of a channel; copies share the channel. The receiver sees
// the channel closed once every sender is gone and the queued items are taken.
template <typename T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { reset(); }

  // Drops this end now.
  void reset() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0 && state_->receiver_waiting) state_->receiver_waiting->wake();
    state_.reset();
  }

  // Waits for room; false when the receiver is gone (the value is dropped) or
  // the caller was cancelled while it waited.
  asio::awaitable<bool> send(T value) {
    if (!state_) co_return false;
    std::optional<Parker> parker;
    OnScopeExit forget{[state = state_, &parker] {
      if (!parker) return;
      std::lock_guard lock(state->mutex);
      std::erase(state->senders_waiting, &*parker);
    }};
    for (;;) {
      {
        std::lock_guard lock(state_->mutex);
        if (parker) std::erase(state_->senders_waiting, &*parker);
        if (!state_->receiver_alive) co_return false;
        if (state_->items.size() < state_->capacity) {
          state_->items.push_back(std::move(value));
          if (state_->receiver_waiting) state_->receiver_waiting->wake();
          co_return true;
        }
        if (!parker) parker.emplace(co_await asio::this_coro::executor);
        parker->arm();
        state_->senders_waiting.push_back(&*parker);
      }
      auto outcome = co_await parker->wait(Clock::time_point::max());
      if (outcome == Parker::Outcome::cancelled) {
        std::lock_guard lock(state_->mutex);
        std::erase(state_->senders_waiting, &*parker);
        // A wake that raced with the cancellation passes the turn on.
        if (parker->woken() && state_->items.size() < state_->capacity) state_->wake_one_sender();
        co_return false;
      }
    }
  }

  // Without waiting: false when the channel is full or the receiver is
  // gone, and then `value` is left as it was.
  bool try_send(T&& value) {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive || state_->items.size() >= state_->capacity) return false;
    state_->items.push_back(std::move(value));
    if (state_->receiver_waiting) state_->receiver_waiting->wake();
    return true;
  }

  bool receiver_gone() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// The one receiving end of a channel. Dropping it makes every send fail and
// drops what is queued.
template <typename T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      reset();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() { reset(); }

  void reset() {
    if (!state_) return;
    detail::RingQueue<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->items);
      for (Parker* waiting : state_->senders_waiting) waiting->wake();
      state_->senders_waiting.clear();
    }
    state_.reset();
  }

  // The next item, or nothing once every sender is gone and the queue is
  // empty (or the caller was cancelled while it waited).
  asio::awaitable<std::optional<T>> receive() {
    if (!state_) co_return std::nullopt;
    std::optional<Parker> parker;
    OnScopeExit forget{[state = state_, &parker] {
      if (!parker) return;
      std::lock_guard lock(state->mutex);
      if (state->receiver_waiting == &*parker) state->receiver_waiting = nullptr;
    }};
    for (;;) {
      {
        std::lock_guard lock(state_->mutex);
        state_->receiver_waiting = nullptr;
        if (!state_->items.empty()) {
          T item = std::move(state_->items.front());
          state_->items.pop_front();
          state_->wake_one_sender();
          co_return std::optional<T>(std::move(item));
        }
        if (state_->senders == 0) co_return std::nullopt;
        if (!parker) parker.emplace(co_await asio::this_coro::executor);
        parker->arm();
        state_->receiver_waiting = &*parker;
      }
      auto outcome = co_await parker->wait(Clock::time_point::max());
      if (outcome == Parker::Outcome::cancelled) {
        std::lock_guard lock(state_->mutex);
        state_->receiver_waiting = nullptr;
        co_return std::nullopt;
      }
    }
  }

  enum class TryStatus { item, empty, closed };
  std::pair<TryStatus, std::optional<T>> try_receive() {
    if (!state_) return {TryStatus::closed, std::nullopt};
    std::lock_guard lock(state_->mutex);
    if (!state_->items.empty()) {
      T item = std::move(state_->items.front());
      state_->items.pop_front();
      state_->wake_one_sender();
      return {TryStatus::item, std::optional<T>(std::move(item))};
    }
    return {state_->senders == 0 ? TryStatus::closed : TryStatus::empty, std::nullopt};
  }

  std::size_t queued() const {
    std::lock_guard lock(state_->mutex);
    return state_->items.size();
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// A channel holding at most `capacity` items (at least one); a full channel
// makes its senders wait.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity == 0 ? 1 : capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

// A channel without a bound: sends never wait.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_unbounded_channel() {
  return make_channel<T>(static_cast<std::size_t>(-1));
}

}  // namespace ortavo::async
