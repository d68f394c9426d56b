// A coroutine parked until another thread wakes it, its deadline passes, or
// its caller cancels it: the one way the cells, channels and lock of
// async.hpp wait.
//
// A wake never runs the parked coroutine inline and never goes through a
// timer: it hands the coroutine's completion to its executor as a
// continuation, so on a multi-threaded runtime the thread that woke it
// usually runs it next instead of waking another thread. The parked
// completion is registered with a service of the executor's context, so a
// runtime that shuts down destroys parked coroutines like any pending
// operation of its own.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/defer.hpp>
#include <asio/execution_context.hpp>
#include <asio/recycling_allocator.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace ortavo::async {

using Clock = std::chrono::steady_clock;

enum class ParkOutcome { woken, deadline, cancelled };

namespace detail {

// The completion of a parked wait, its type erased. Completions and cores come from the runtime thread's
// recycled blocks: a wait is made and ended for every item a busy channel passes, and the heap would be
// asked twice for each.
struct ParkedCompletion {
  // Queues the completion on its executor as a continuation; never inline.
  virtual void resume(ParkOutcome) = 0;
  // Destroys the completion and gives its block back.
  virtual void destroy() = 0;

 protected:
  ~ParkedCompletion() = default;
};

struct DestroyParked {
  void operator()(ParkedCompletion* completion) const { completion->destroy(); }
};
using ParkedPtr = std::unique_ptr<ParkedCompletion, DestroyParked>;

template <typename Handler>
struct ParkedCompletionOf final : ParkedCompletion {
  explicit ParkedCompletionOf(Handler h) : handler(std::move(h)) {}
  void resume(ParkOutcome outcome) override {
    auto executor = asio::get_associated_executor(handler);
    asio::defer(executor, [h = std::move(handler), outcome]() mutable { std::move(h)(outcome); });
  }
  void destroy() override {
    asio::recycling_allocator<ParkedCompletionOf> blocks;
    this->~ParkedCompletionOf();
    blocks.deallocate(this, 1);
  }
  Handler handler;
};

template <typename Handler>
ParkedPtr make_parked(Handler handler) {
  asio::recycling_allocator<ParkedCompletionOf<Handler>> blocks;
  void* block = blocks.allocate(1);
  return ParkedPtr(new (block) ParkedCompletionOf<Handler>(std::move(handler)));
}

class ParkingService;
struct ParkCore;

// A core's place in one of the service's lists, under the service's mutex.
struct ParkLinks {
  bool listed = false;
  ParkCore* prev = nullptr;
  ParkCore* next = nullptr;
};

// An intrusive list of cores through one of their ParkLinks members.
class ParkList {
 public:
  explicit ParkList(ParkLinks ParkCore::*links) : links_(links) {}
  void push(ParkCore&);
  void remove(ParkCore&);  // a core that is not listed stays as it is
  // Empties the list, first to last.
  std::vector<ParkCore*> take_all();

 private:
  ParkLinks ParkCore::*links_;
  ParkCore* head_ = nullptr;
};

struct ParkCore : std::enable_shared_from_this<ParkCore> {
  explicit ParkCore(asio::any_io_executor ex);
  ~ParkCore();

  asio::any_io_executor executor;
  ParkingService& service;
  std::mutex mutex;
  bool woken = false;
  std::uint64_t generation = 0;  // one per wait, so a stale timer or cancellation finds nothing
  ParkedPtr parked;
  std::optional<asio::steady_timer> timer;
  ParkLinks parked_links;  // the service's list of parked waits
  // The service's list of cores that made a timer: a context that shuts down takes their timers while its
  // timer service still exists, since a core may outlive its context (held by a connection on another
  // runtime).
  ParkLinks timer_links;

  // With `mutex` held: resumes the parked wait, if one of `generation` is parked.
  void finish(ParkOutcome outcome, std::uint64_t of_generation);
  // With `mutex` held; answers the wait's generation.
  std::uint64_t park(ParkedPtr completion, Clock::time_point deadline);
};

// Destroys the parked waits of a context that shuts down.
class ParkingService : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;
  explicit ParkingService(asio::execution_context& context) : service(context) {}

  void add(ParkCore&);
  void remove(ParkCore&);
  void add_timer_owner(ParkCore&);
  void remove_timer_owner(ParkCore&);

 private:
  void shutdown() override;

  std::mutex mutex_;
  ParkList parked_{&ParkCore::parked_links};
  ParkList timer_owners_{&ParkCore::timer_links};
  bool shut_down_ = false;
};

struct CancelParked {
  std::shared_ptr<ParkCore> core;
  std::uint64_t generation;
  void operator()(asio::cancellation_type) const {
    std::lock_guard lock(core->mutex);
    core->finish(ParkOutcome::cancelled, generation);
  }
};

}  // namespace detail

// The owner's own lock guards what the parker stands for (a queue, a cell):
// the waiter calls `arm` and registers itself under it, then waits without
// it; the waker calls `wake` with it held. A wake that comes before the wait
// has started is kept, and the wait then ends at once.
class Parker {
 public:
  using Outcome = ParkOutcome;

  explicit Parker(const asio::any_io_executor& executor)
      : core_(std::allocate_shared<detail::ParkCore>(asio::recycling_allocator<detail::ParkCore>(), executor)) {}
  Parker(const Parker&) = delete;
  Parker& operator=(const Parker&) = delete;

  void arm();
  void wake();
  bool woken() const;

  // Only the coroutine that owns the parker waits on it.
  asio::awaitable<Outcome> wait(Clock::time_point deadline) {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(Outcome)>(
        [core = core_, deadline](auto handler) {
          using Completion = detail::ParkedCompletionOf<decltype(handler)>;
          auto slot = asio::get_associated_cancellation_slot(handler);
          std::lock_guard lock(core->mutex);
          if (core->woken) {
            Completion(std::move(handler)).resume(Outcome::woken);
            return;
          }
          // The slot is the coroutine's own, and once the completion is
          // parked a wake may resume the coroutine on another thread at
          // once: so it is filled first, for the wait about to park.
          if (slot.is_connected()) slot.template emplace<detail::CancelParked>(core, core->generation + 1);
          core->park(detail::make_parked(std::move(handler)), deadline);
        },
        asio::use_awaitable);
  }

 private:
  std::shared_ptr<detail::ParkCore> core_;
};

// Runs its function when the scope ends. A coroutine frame that is destroyed
// while it waits (its runtime shutting down) never resumes, so a waiter must
// take its parker back out of the shared state this way: else a later wake
// would reach a parker that no longer exists.
template <typename F>
struct OnScopeExit {
  F f;
  ~OnScopeExit() { f(); }
};
template <typename F>
OnScopeExit(F) -> OnScopeExit<F>;

}  // namespace ortavo::async
