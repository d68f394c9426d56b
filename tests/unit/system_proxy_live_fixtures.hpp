#pragma once
// The system-proxy task run as the client runs it, for the tests that start it over and over: a dev engine in
// its system-proxy mode on a private folder, and the task spawned on the runtime with a short interval.

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <chrono>
#include <filesystem>
#include <memory>

#include "shell/fake_shell.hpp"
#include "system_proxy/task.hpp"
#include "system_proxy_desktop_fixtures.hpp"
#include "system_proxy_fixtures.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/io_threads.hpp"
#include "tests/support/live.hpp"
#include "tests/support/live_bridge.hpp"
#include "tools/dev-engine/default_ops.hpp"
#include "tools/dev-engine/server.hpp"

namespace proxy_test {

namespace engine = ortavo::dev_engine;
namespace fs = std::filesystem;
using test_support::eventually;

// A dev engine on `dir` whose one connection `operations` answers; null (the failure reported) when it cannot start.
inline std::unique_ptr<engine::DevEngine> start_engine(const fs::path& dir,
                                                       std::shared_ptr<engine::Operations> operations) {
  engine::ConnectionScript connection;
  connection.operations = std::move(operations);
  auto started = engine::DevEngine::start({dir, engine::Script{{connection}}});
  EXPECT_TRUE(started) << started.error().text();
  return started ? std::move(*started) : nullptr;
}

// The system-proxy task on `executor` (a strand moves its passes between threads, as in the client).
template <class Executor>
void spawn_task(Executor&& executor, std::shared_ptr<sp::SystemProxyManager> manager,
                std::weak_ptr<ortavo_app::ipc::ServiceBridge> bridge,
                std::shared_ptr<ortavo::shell::FakeApplication> app, std::chrono::milliseconds interval) {
  sp::TaskOptions options;
  options.interval = interval;
  asio::co_spawn(std::forward<Executor>(executor),
                 sp::system_proxy_task(std::move(manager), std::move(bridge), std::move(app), options), asio::detached);
}

}  // namespace proxy_test
