#pragma once
// The service-link task: turns the client's reports into host events and
// per-window event streams.

#include <memory>

#include <asio/awaitable.hpp>

#include "common/filetime.hpp"
#include "common/json.hpp"
#include "ipc/bridge.hpp"
#include "ortavo-ipc/client.hpp"
#include "shell/shell.hpp"

namespace ortavo_app::ipc {

// Emits "service-link" with the state's lower-case name to every window and
// host listener.
ortavo::shell::Result<void> emit_service_link(ortavo::shell::Application& app, ortavo::ipc::LinkState state);

// Stores a changed tunnel state ("state" of a tunnel object; anything else is
// ignored), then wakes the system-proxy task and refreshes the tray.
void apply_tunnel_state(ServiceBridge& bridge, ortavo::shell::Application& app, const ortavo::json::Value* tunnel);

struct ServiceLinkOptions {
  // The time written into the synthetic snapshot.
  ortavo::filetime::Clock clock = ortavo::filetime::system_now;
};

// The service-link task: runs until the client's event channel closes.
asio::awaitable<void> service_link_task(std::shared_ptr<ortavo::shell::Application> app,
                                        std::shared_ptr<ServiceBridge> bridge,
                                        ortavo::async::Receiver<ortavo::ipc::ClientEvent> events,
                                        ortavo::async::Receiver<SubscriptionCommand> subscriptions,
                                        ServiceLinkOptions options = {});

}  // namespace ortavo_app::ipc
