#include "shell/page_outbox.hpp"

#include <utility>

namespace ortavo::shell {

namespace {

void run_all(std::vector<std::function<void()>> waiters) {
  for (auto& ready : waiters) ready();
}

}  // namespace

PageOutbox::Pushed PageOutbox::push(PageDelivery delivery) {
  std::lock_guard lock(mutex_);
  if (closed_) return Pushed::closed;
  queued_bytes_ += delivery.text.size();
  queued_.push_back(std::move(delivery));
  if (flush_scheduled_ || on_way_.size() >= batches_on_way) return Pushed::queued;
  flush_scheduled_ = true;
  return Pushed::flush;
}

std::vector<PageDelivery> PageOutbox::take_batch(const std::function<bool(const PageDelivery&)>& wants) {
  std::vector<PageDelivery> batch;
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(mutex_);
    flush_scheduled_ = false;
    if (closed_ || on_way_.size() >= batches_on_way || queued_.empty()) return batch;
    batch.reserve(queued_.size());
    std::size_t bytes = 0;
    for (auto& delivery : queued_) {
      if (wants && !wants(delivery)) continue;
      bytes += delivery.text.size();
      batch.push_back(std::move(delivery));
    }
    queued_.clear();
    queued_bytes_ = 0;
    // Only a batch that travels is on its way: the page's answer to an older one must not count it taken.
    if (!batch.empty()) on_way_.push_back(bytes);
    ready.swap(waiters_);  // nothing waits to be taken any more
  }
  run_all(std::move(ready));
  return batch;
}

bool PageOutbox::batch_taken() {
  std::lock_guard lock(mutex_);
  if (!on_way_.empty()) on_way_.pop_front();
  if (closed_ || queued_.empty() || flush_scheduled_) return false;
  flush_scheduled_ = true;
  return true;
}

bool PageOutbox::has_room() const {
  std::lock_guard lock(mutex_);
  return closed_ || queued_bytes_ < bound_;
}

void PageOutbox::when_room(std::function<void()> ready) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_ && queued_bytes_ >= bound_) {
      waiters_.push_back(std::move(ready));
      return;
    }
  }
  ready();
}

void PageOutbox::close() {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queued_.clear();
    queued_bytes_ = 0;
    ready.swap(waiters_);
  }
  run_all(std::move(ready));
}

bool PageOutbox::is_closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::size_t PageOutbox::held_bytes() const {
  std::lock_guard lock(mutex_);
  std::size_t held = queued_bytes_;
  for (auto bytes : on_way_) held += bytes;
  return held;
}

}  // namespace ortavo::shell
