#pragma once
// A client configuration that reaches a dev engine in a scratch folder with
// the durations shortened, so that tests on a live link run in milliseconds.

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "ortavo-ipc/config.hpp"
#include "tools/dev-engine/server.hpp"

namespace test_support {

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

}  // namespace test_support
