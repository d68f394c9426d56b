// The service-link task: the one reader of the client's reports and of the
// subscription requests of the windows.
#include "ipc/service_link.hpp"

#include <asio/experimental/awaitable_operators.hpp>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "journal.hpp"
#include "tray/tray.hpp"

namespace ortavo_app::ipc {

namespace client = ortavo::ipc;
namespace json = ortavo::json;

ortavo::shell::Result<void> emit_service_link(ortavo::shell::Application& app, client::LinkState state) {
  return app.emit("service-link", json::Value(std::string(client::link_state_name(state))));
}

namespace {

void refresh_tray(ortavo::shell::Application& app, client::LinkState link, const std::optional<std::string>& tunnel) {
  if (auto tray = app.state<tray::TrayState>()) tray::tray_apply_link_state(tray, app, link, tunnel);
}

void wake(const ServiceBridge& bridge) {
  if (bridge.system_proxy()) system_proxy::wake_system_proxy(*bridge.system_proxy());
}

std::uint64_t whole_millis(client::Duration delay) {
  if (delay.count() <= 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count());
}

// The last "ownServerDeployment" passed on, for all servers together.
struct DeploymentKey {
  std::string server_id;
  std::string operation;
  std::string state;
  std::uint64_t revision = 0;
  friend bool operator==(const DeploymentKey&, const DeploymentKey&) = default;
};

std::optional<DeploymentKey> deployment_key(const client::ServiceEvent& event) {
  const json::Value* payload = client::event_payload(event);
  if (payload == nullptr || !payload->is_object()) return std::nullopt;
  auto server = payload->find("serverId");
  if (server == payload->end() || !server->is_string()) return std::nullopt;
  auto revision = json::non_negative_member(*payload, "revision");
  if (!revision) return std::nullopt;
  return DeploymentKey{server->get<std::string>(), json::text_member(*payload, "operation"),
                       json::text_member(*payload, "state"), *revision};
}

class LinkRelay {
 public:
  LinkRelay(std::shared_ptr<ortavo::shell::Application> app, std::shared_ptr<ServiceBridge> bridge,
            ServiceLinkOptions options)
      : app_(std::move(app)), bridge_(std::move(bridge)), options_(std::move(options)) {}

  void handle(SubscriptionCommand command) {
    std::visit([this](auto& c) { on_command(c); }, command);
  }
  void handle(client::ClientEvent event) {
    std::visit([this](auto& e) { on_event(e); }, event);
  }

  // Back-pressure: while a window's page has more waiting than the shell keeps for it, the relay takes nothing
  // more, so the client's channel fills and its pump stops reading the engine. The page catches up instead of
  // the host queuing the stream for it; nothing is dropped and the order holds. A page that goes away has room.
  asio::awaitable<void> wait_for_room() {
    for (const auto& [label, channel] : subscribers_) {
      while (!channel->has_room()) {
        auto [ready, room] = ortavo::async::make_one_shot<bool>();
        channel->when_room(
            [ready = std::make_shared<ortavo::async::OneShotSender<bool>>(std::move(ready))] { ready->send(true); });
        (void)co_await room.wait_until(ortavo::async::Clock::time_point::max());
      }
    }
  }

 private:
  void on_command(subscription::Subscribe& subscribe) {
    subscribers_.erase(subscribe.label);
    if (last_snapshot_ && subscribe.channel && !subscribe.channel->send(*last_snapshot_)) {
      journal::record(journal::JournalKind::event_drop, {{"count", std::uint64_t{1}}});
      return;
    }
    if (!subscribe.channel) return;
    subscribers_.emplace(std::move(subscribe.label), std::move(subscribe.channel));
  }

  void on_command(subscription::Unsubscribe& unsubscribe) { subscribers_.erase(unsubscribe.label); }

  void on_event(client::client_event::State& report) {
    wake(*bridge_);
    journal::record(journal::JournalKind::service_link, {{"link", client::link_state_name(report.state)}});
    refresh_tray(*app_, report.state, bridge_->tunnel_state());
    (void)emit_service_link(*app_, report.state);
  }

  void on_event(client::client_event::Hello& report) {
    const auto& hello = report.hello;
    wake(*bridge_);
    journal::record(journal::JournalKind::service_link, {{"link", "ready"}});
    deployment_.reset();
    ServiceInfo info = service_info_from_hello(hello);
    bridge_->store_service_info(info);

    const auto at = ortavo::filetime::format_filetime_utc(options_.clock());
    json::Value snapshot = hello.snapshot.is_object() ? hello.snapshot : json::Value::object();
    json::Value synthetic = {{"version", hello.contract_version},
                             {"event", "snapshot"},
                             {"seq", hello.snapshot_seq},
                             {"at", at},
                             {"resync", false},
                             {"snapshot", snapshot}};
    auto tunnel = snapshot.find("tunnel");
    apply_tunnel_state(*bridge_, *app_, tunnel == snapshot.end() ? nullptr : &*tunnel);

    refresh_tray(*app_, client::LinkState::Ready, bridge_->tunnel_state());
    (void)emit_service_link(*app_, client::LinkState::Ready);
    (void)app_->emit_json_text("service-hello", serialize_service_hello(info));
    broadcast(synthetic);
  }

  void on_event(client::client_event::Subscribed&) {}

  void on_event(client::client_event::SubscribeFailed&) {
    // The client's text stays out of the journal's closed vocabulary.
    journal::record(journal::JournalKind::error,
                    {{"source", "Ipc.Subscribe"}, {"code", "none"}, {"message", "ipc.subscribe.failed"}});
  }

  void on_event(client::client_event::Event& report) {
    const auto& event = report.event;
    if (event.name == "ownServerDeployment") {
      if (auto key = deployment_key(event)) {
        if (deployment_ && *deployment_ == *key) return;
        deployment_ = std::move(*key);
      }
    } else if (event.name == "state") {
      apply_tunnel_state(*bridge_, *app_, client::event_payload(event));
    } else if (event.name == "snapshot") {
      const json::Value* payload = client::event_payload(event);
      const json::Value* tunnel = nullptr;
      if (payload != nullptr && payload->is_object()) {
        auto found = payload->find("tunnel");
        if (found != payload->end()) tunnel = &*found;
      }
      apply_tunnel_state(*bridge_, *app_, tunnel);
    } else if (event.name == "connectionMode") {
      wake(*bridge_);
    }
    broadcast(event.object);
  }

  void on_event(client::client_event::Reconnecting& report) {
    wake(*bridge_);
    const std::uint64_t attempt = report.attempt, retry_in_ms = whole_millis(report.delay);
    // A pipe of an untrusted owner is no engine that is late: the journal tells it apart.
    if (report.untrusted_owner)
      journal::record(journal::JournalKind::service_link, {{"link", "disconnected"},
                                                           {"reason", "untrusted_pipe_owner"},
                                                           {"attempt", attempt},
                                                           {"retry_in_ms", retry_in_ms}});
    else
      journal::record(journal::JournalKind::service_link,
                      {{"link", "disconnected"}, {"attempt", attempt}, {"retry_in_ms", retry_in_ms}});
  }

  void broadcast(const json::Value& object) {
    auto name = object.find("event");
    // Cached before any send, so a later subscriber gets the newest snapshot
    // even when nobody listens now.
    if (name != object.end() && name->is_string() && name->get_ref<const std::string&>() == "snapshot")
      last_snapshot_ = object;
    std::uint64_t dropped = 0;
    for (auto it = subscribers_.begin(); it != subscribers_.end();) {
      if (it->second->send(object)) {
        ++it;
      } else {
        it = subscribers_.erase(it);
        ++dropped;
      }
    }
    if (dropped > 0) journal::record(journal::JournalKind::event_drop, {{"count", dropped}});
  }

  std::shared_ptr<ortavo::shell::Application> app_;
  std::shared_ptr<ServiceBridge> bridge_;
  ServiceLinkOptions options_;
  std::map<std::string, std::shared_ptr<ortavo::shell::Channel>, std::less<>> subscribers_;
  std::optional<json::Value> last_snapshot_;
  std::optional<DeploymentKey> deployment_;
};

// Receives into `slot`, so that an item taken by the branch that lost the
// race is kept, not dropped.
template <typename T>
asio::awaitable<void> receive_into(ortavo::async::Receiver<T>& receiver, std::optional<T>& slot) {
  slot = co_await receiver.receive();
}

}  // namespace

void apply_tunnel_state(ServiceBridge& bridge, ortavo::shell::Application& app, const json::Value* tunnel) {
  if (tunnel == nullptr || !tunnel->is_object()) return;
  auto state = tunnel->find("state");
  if (state == tunnel->end() || !state->is_string()) return;
  std::string text = state->get<std::string>();
  if (!bridge.store_tunnel_state(text)) return;
  wake(bridge);
  refresh_tray(app, bridge.link_state(), text);
}

asio::awaitable<void> service_link_task(std::shared_ptr<ortavo::shell::Application> app,
                                        std::shared_ptr<ServiceBridge> bridge,
                                        ortavo::async::Receiver<client::ClientEvent> events,
                                        ortavo::async::Receiver<SubscriptionCommand> subscriptions,
                                        ServiceLinkOptions options) {
  using namespace asio::experimental::awaitable_operators;
  using Status = ortavo::async::Receiver<client::ClientEvent>::TryStatus;
  LinkRelay relay(std::move(app), std::move(bridge), std::move(options));
  bool subscriptions_open = true;
  for (;;) {
    // A waiting subscription goes first, so a window that subscribes while
    // events are queued gets the last snapshot before them.
    co_await relay.wait_for_room();
    if (subscriptions_open) {
      auto [status, command] = subscriptions.try_receive();
      if (status == ortavo::async::Receiver<SubscriptionCommand>::TryStatus::item) {
        relay.handle(std::move(*command));
        continue;
      }
      if (status == ortavo::async::Receiver<SubscriptionCommand>::TryStatus::closed) subscriptions_open = false;
    }
    auto [status, event] = events.try_receive();
    if (status == Status::item) {
      relay.handle(std::move(*event));
      continue;
    }
    if (status == Status::closed) break;

    std::optional<SubscriptionCommand> command;
    std::optional<client::ClientEvent> next;
    if (subscriptions_open) {
      co_await (receive_into(subscriptions, command) || receive_into(events, next));
    } else {
      next = co_await events.receive();
    }
    if (command) relay.handle(std::move(*command));
    if (next) relay.handle(std::move(*next));
  }
  // Whatever is still queued is dropped with the receiver.
  subscriptions.reset();
}

}  // namespace ortavo_app::ipc
