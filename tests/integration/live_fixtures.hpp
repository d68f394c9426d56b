#pragma once
// Helpers for host tests on a live link: waiting for what another thread does, and a client configuration
// that reaches a dev engine in a scratch folder with the durations shortened.

#include <chrono>
#include <filesystem>
#include <thread>

#include "ortavo-ipc/config.hpp"
#include "tools/dev-engine/server.hpp"

namespace live_test {

template <class Predicate>
bool eventually(Predicate ready) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

inline ortavo::ipc::ClientConfig fast_client_config(const std::filesystem::path& socket_dir, std::uint64_t seed) {
  using namespace std::chrono_literals;
  auto config = ortavo::ipc::default_client_config();
  config.pipe_path = (socket_dir / ortavo::dev_engine::socket_name).string();
  config.connect_window = 200ms;
  config.connect_retry_pause = 5ms;
  config.backoff_initial = 5ms;
  config.backoff_max = 20ms;
  config.jitter_seed = seed;
  return config;
}

}  // namespace live_test
