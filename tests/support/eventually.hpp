#pragma once
// Waiting in a test for what another thread does: polls the condition every
// millisecond until it holds or the limit has passed.

#include <chrono>
#include <thread>

namespace test_support {

template <class Predicate>
bool eventually(Predicate ready, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace test_support
