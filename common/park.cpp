#include "common/park.hpp"

#include <vector>

namespace ortavo::async {

namespace detail {

asio::execution_context::id ParkingService::id;

ParkCore::ParkCore(asio::any_io_executor ex)
    : executor(std::move(ex)),
      service(asio::use_service<ParkingService>(asio::query(executor, asio::execution::context))) {}

ParkCore::~ParkCore() {
  if (timer) service.remove_timer_owner(*this);
}

std::uint64_t ParkCore::park(ParkedPtr completion, Clock::time_point deadline) {
  parked = std::move(completion);
  const std::uint64_t current = ++generation;
  service.add(*this);
  if (deadline != Clock::time_point::max()) {
    if (!timer) {
      timer.emplace(executor);
      service.add_timer_owner(*this);
    }
    timer->expires_at(deadline);
    timer->async_wait([core = shared_from_this(), current](std::error_code ec) {
      if (ec) return;
      std::lock_guard lock(core->mutex);
      core->finish(ParkOutcome::deadline, current);
    });
  }
  return current;
}

void ParkCore::finish(ParkOutcome outcome, std::uint64_t of_generation) {
  if (!parked || of_generation != generation) return;
  service.remove(*this);
  if (timer && outcome != ParkOutcome::deadline) timer->cancel();
  ParkedPtr completion = std::move(parked);
  completion->resume(outcome);
}

void ParkList::push(ParkCore& core) {
  ParkLinks& links = core.*links_;
  links = {true, nullptr, head_};
  if (head_) (head_->*links_).prev = &core;
  head_ = &core;
}

void ParkList::remove(ParkCore& core) {
  ParkLinks& links = core.*links_;
  if (!links.listed) return;
  if (links.prev)
    (links.prev->*links_).next = links.next;
  else
    head_ = links.next;
  if (links.next) (links.next->*links_).prev = links.prev;
  links = {};
}

std::vector<ParkCore*> ParkList::take_all() {
  std::vector<ParkCore*> taken;
  for (ParkCore* core = head_; core;) {
    taken.push_back(core);
    ParkCore* next = (core->*links_).next;
    core->*links_ = {};
    core = next;
  }
  head_ = nullptr;
  return taken;
}

void ParkingService::add(ParkCore& core) {
  std::lock_guard lock(mutex_);
  parked_.push(core);
}

void ParkingService::remove(ParkCore& core) {
  std::lock_guard lock(mutex_);
  parked_.remove(core);  // one that is not listed was taken by the shut-down
}

void ParkingService::add_timer_owner(ParkCore& core) {
  std::lock_guard lock(mutex_);
  if (!shut_down_) timer_owners_.push(core);
}

void ParkingService::remove_timer_owner(ParkCore& core) {
  std::lock_guard lock(mutex_);
  timer_owners_.remove(core);
}

void ParkingService::shutdown() {
  // A listed wait is alive: its own coroutine frame holds its core.
  std::vector<std::shared_ptr<ParkCore>> listed;
  std::vector<std::shared_ptr<ParkCore>> timer_owners;
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    for (ParkCore* core : timer_owners_.take_all())
      if (auto alive = core->weak_from_this().lock()) timer_owners.push_back(std::move(alive));
    for (ParkCore* core : parked_.take_all()) listed.push_back(core->shared_from_this());
  }
  for (auto& core : listed) {
    ParkedPtr completion;
    {
      std::lock_guard lock(core->mutex);
      completion = std::move(core->parked);
      ++core->generation;
    }
    // Destroys the coroutine, whose frame may wake or park others: no lock is held.
    completion.reset();
  }
  for (auto& core : timer_owners) {
    std::lock_guard lock(core->mutex);
    core->timer.reset();
  }
}

}  // namespace detail

void Parker::arm() {
  std::lock_guard lock(core_->mutex);
  core_->woken = false;
}

void Parker::wake() {
  std::lock_guard lock(core_->mutex);
  core_->woken = true;
  core_->finish(ParkOutcome::woken, core_->generation);
}

bool Parker::woken() const {
  std::lock_guard lock(core_->mutex);
  return core_->woken;
}

}  // namespace ortavo::async
