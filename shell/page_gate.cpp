#include "shell/page_gate.hpp"

#include <utility>

namespace ortavo::shell {

void PageGate::pass(std::function<void()> message) {
  if (is_open()) {
    message();
    return;
  }
  held_.push_back(std::move(message));
}

void PageGate::open() {
  if (draining_) return;
  draining_ = true;
  while (!held_.empty()) {
    auto next = std::move(held_.front());
    held_.pop_front();
    next();
  }
  draining_ = false;
  open_ = true;
}

}  // namespace ortavo::shell
