#pragma once
// A service bridge over a real client: the client started on the executor,
// its events on a channel the test reads, the subscription commands dropped.

#include <asio/any_io_executor.hpp>

#include <memory>
#include <utility>

#include "ipc/bridge.hpp"
#include "ortavo-ipc/client.hpp"
#include "system_proxy/manager.hpp"

namespace test_support {

struct LiveBridge {
  std::shared_ptr<ortavo_app::ipc::ServiceBridge> bridge;
  ortavo::async::Receiver<ortavo::ipc::ClientEvent> events;
};

inline LiveBridge start_live_bridge(asio::any_io_executor executor, const ortavo::ipc::ClientConfig& config,
                                    std::shared_ptr<ortavo_app::system_proxy::SystemProxyManager> system_proxy) {
  auto [sender, receiver] = ortavo::async::make_channel<ortavo::ipc::ClientEvent>(512);
  auto started = ortavo::ipc::client_start(std::move(executor), config, std::move(sender));
  auto [subscriptions, ignored] = ortavo::async::make_unbounded_channel<ortavo_app::ipc::SubscriptionCommand>();
  auto bridge = std::make_shared<ortavo_app::ipc::ServiceBridge>(std::move(started.client), std::move(started.task),
                                                                 std::move(subscriptions), std::move(system_proxy));
  return {std::move(bridge), std::move(receiver)};
}

}  // namespace test_support
