// What the host has sent one page and the page has not yet taken: its event and channel deliveries, in the
// order sent, handed to the page a batch at a time with at most two batches on their way (the page works on one
// while the next travels). The queue is bounded by
// bytes: a sender that must not outrun the page (the engine's event relay) waits for room instead of queuing
// on, so a page that lags holds back the engine's stream rather than growing the host without end.
//
// Any thread pushes; batches are taken and acknowledged on the main thread. The outbox also stands for the
// page's life: once the page is replaced or its web view destroyed it is closed, what it held is dropped, and
// its channels' sends fail from then on.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ortavo::shell {

// One delivery as the page's bridge reads it (JSON text). `event` names the host event it carries, which a page
// gets only while it listens for it; empty for a channel message, which always goes.
struct PageDelivery {
  std::string event;
  std::string text;
};

class PageOutbox {
 public:
  // Enough for a few hundred large engine events, or thousands of small ones, in one batch.
  static constexpr std::size_t default_bound = std::size_t{1} << 20;
  static constexpr std::size_t batches_on_way = 2;

  explicit PageOutbox(std::size_t bound = default_bound) : bound_(bound) {}
  PageOutbox(const PageOutbox&) = delete;
  PageOutbox& operator=(const PageOutbox&) = delete;

  enum class Pushed {
    queued,  // a flush is already scheduled, or as many batches as may be are on their way
    flush,   // the outbox was idle: the caller has the main thread flush it
    closed,  // the page is gone; nothing was queued
  };
  // Queues a delivery behind the others. It is taken even past the bound: the bound holds back the senders that
  // wait for room, never what they have already sent.
  Pushed push(PageDelivery delivery);

  // Main thread: everything queued that the page `wants` (all of it without a filter), as the next batch, which
  // is then on its way; empty while as many batches as may be are on their way, when nothing is queued, or once
  // closed. What the page does not want is dropped; a batch it wants none of is never on its way. `wants` runs
  // with the outbox's lock held: it must not call the outbox.
  std::vector<PageDelivery> take_batch(const std::function<bool(const PageDelivery&)>& wants = {});
  // Main thread: the page has taken the oldest batch on its way. True when more is queued and no flush is
  // scheduled: the caller flushes now.
  bool batch_taken();

  // Whether a sender may send more now: what waits to be taken is under the bound (a closed outbox has room, so
  // that nobody waits for a page that is gone).
  bool has_room() const;
  // Calls `ready` once when there is room, at once when there is room now; from the thread that makes the room
  // (the main thread), or the calling thread.
  void when_room(std::function<void()> ready);

  // The page is gone: drops what is queued, releases every waiter; later pushes answer closed.
  void close();
  bool is_closed() const;

  // Queued and on their way, for tests and measurements.
  std::size_t held_bytes() const;

 private:
  const std::size_t bound_;
  mutable std::mutex mutex_;
  std::deque<PageDelivery> queued_;
  std::size_t queued_bytes_ = 0;
  std::deque<std::size_t> on_way_;  // the bytes of each batch on its way, oldest first
  bool flush_scheduled_ = false;
  bool closed_ = false;
  std::vector<std::function<void()>> waiters_;
};

}  // namespace ortavo::shell
