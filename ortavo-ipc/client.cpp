#include "ortavo-ipc/client.hpp"

#include "common/filetime.hpp"
#include "common/wipe.hpp"
#include "ortavo-ipc/backoff.hpp"
#include "platform/pipe.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <limits>

namespace ortavo::ipc {

struct LinkTaskHandle::State {
    explicit State(asio::strand<asio::any_io_executor> s) : strand(std::move(s)) {}
    asio::strand<asio::any_io_executor> strand;
    asio::cancellation_signal signal;  // emitted only on `strand`
    std::atomic<bool> aborted{false};
};

void LinkTaskHandle::abort() {
    if (!state_) return;
    state_->aborted.store(true);
    asio::post(state_->strand, [state = state_] { state->signal.emit(asio::cancellation_type::terminal); });
}

ServiceClient::ServiceClient(ClientConfig config) : config_(std::move(config)) {}

std::shared_ptr<ConnectedLink> ServiceClient::current() const {
    std::lock_guard lock(current_mutex_);
    return current_;
}

void ServiceClient::set_current(std::shared_ptr<ConnectedLink> link) {
    std::shared_ptr<ConnectedLink> previous;
    std::lock_guard lock(current_mutex_);
    previous = std::exchange(current_, std::move(link));
}

// The link task: connection attempts one after the other, for the life of
// the process, with a growing jittered wait after every failure or loss.
class LinkTask {
public:
    LinkTask(std::shared_ptr<ServiceClient> client, async::Sender<ClientEvent> owner, asio::any_io_executor io,
             std::shared_ptr<LinkTaskHandle::State> control, OwnerRule trusted)
        : client_(std::move(client)),
          owner_(std::move(owner)),
          io_(std::move(io)),
          control_(std::move(control)),
          trusted_(std::move(trusted)),
          jitter_(client_->config().jitter_seed ? Jitter(*client_->config().jitter_seed)
                                                : Jitter::from_filetime(filetime::system_now().ticks())) {}

    // Every value handed to an awaited call is a named local: g++ 12
    // mishandles temporaries built inside a co_await expression.
    asio::awaitable<void> run() {
        const ClientConfig& config = client_->config();
        for (;;) {
            if (client_->link_state() != LinkState::Incompatible) {
                client_->set_link_state(LinkState::Connecting);
                ClientEvent connecting = client_event::State{LinkState::Connecting};
                if (!co_await tell(std::move(connecting))) co_return;
            }
            auto channel = async::make_channel<ServiceEvent>(256);
            async::Receiver<ServiceEvent> events = std::move(channel.second);
            bool incompatible = false;
            std::string reason;

            auto opened = co_await open_connection(io_, config, std::move(channel.first), trusted_);
            if (stopped()) co_return;
            const bool untrusted_owner = !opened && is_untrusted_owner(opened.error().error);
            client_->untrusted_owner_.store(untrusted_owner);
            if (opened) {
                attempt_ = 0;
                std::shared_ptr<ConnectedLink> link = std::move(opened->link);
                client_->set_current(link);
                client_->set_link_state(LinkState::Ready);
                ClientEvent hello = client_event::Hello{link->hello};
                if (!co_await tell(std::move(hello))) co_return;
                ClientEvent subscribed = client_event::Subscribed{opened->seq};
                if (!co_await tell(std::move(subscribed))) co_return;
                for (;;) {
                    // While the pump is ahead, events pass without a wait on either channel.
                    std::optional<ServiceEvent> event;
                    auto [status, ready] = events.try_receive();
                    if (status == async::Receiver<ServiceEvent>::TryStatus::item)
                        event = std::move(ready);
                    else
                        event = co_await events.receive();
                    if (!event) break;
                    ClientEvent relayed = client_event::Event{std::move(*event)};
                    if (stopped()) co_return;
                    if (!owner_.try_send(std::move(relayed))) {
                        if (!co_await tell(std::move(relayed))) co_return;
                    }
                }
                if (stopped()) co_return;
                // The channel closes only once the pump has ended, and the pump
                // stores its reason before that: an empty cell means it vanished.
                auto closed = link->closed->get();
                reason = close_reason_debug(closed ? *closed : Failed{"the pump vanished without reporting"});
                client_->set_current(nullptr);
            } else if (!opened.error().after_hello) {
                const ClientError& error = opened.error().error;
                incompatible =
                    std::holds_alternative<HelloRefused>(error) || std::holds_alternative<UpdateRequired>(error);
                reason = client_error_display(error);
            } else {
                reason = client_error_display(opened.error().error);
                ClientEvent failed = client_event::SubscribeFailed{reason};
                if (!co_await tell(std::move(failed))) co_return;
            }

            const LinkState state = incompatible ? LinkState::Incompatible : LinkState::Disconnected;
            client_->set_link_state(state);
            ClientEvent changed = client_event::State{state};
            if (!co_await tell(std::move(changed))) co_return;

            const Duration delay = reconnect_delay(attempt_, config.backoff_initial, config.backoff_max, jitter_);
            ClientEvent reconnecting = client_event::Reconnecting{std::move(reason), delay, attempt_, untrusted_owner};
            if (!co_await tell(std::move(reconnecting))) co_return;
            asio::steady_timer pause(co_await asio::this_coro::executor);
            pause.expires_at(Clock::now() + std::min<Duration>(delay, std::chrono::hours(24 * 365)));
            std::error_code ec;
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            if (stopped()) co_return;
            if (attempt_ != std::numeric_limits<std::uint32_t>::max()) ++attempt_;
        }
    }

private:
    bool stopped() const { return control_->aborted.load(); }

    // False when the owner is gone (or the task was aborted): the task ends.
    asio::awaitable<bool> tell(ClientEvent event) {
        if (stopped()) co_return false;
        co_return co_await owner_.send(std::move(event)) && !stopped();
    }

    std::shared_ptr<ServiceClient> client_;
    async::Sender<ClientEvent> owner_;
    asio::any_io_executor io_;
    std::shared_ptr<LinkTaskHandle::State> control_;
    OwnerRule trusted_;
    Jitter jitter_;
    std::uint32_t attempt_ = 0;
};

namespace {
asio::awaitable<void> run_link_task(std::shared_ptr<LinkTask> task) { co_await task->run(); }
}  // namespace

StartedClient client_start(const asio::any_io_executor& executor, ClientConfig config, async::Sender<ClientEvent> owner,
                           OwnerRule trusted) {
    auto client = std::make_shared<ServiceClient>(std::move(config));
    auto control = std::make_shared<LinkTaskHandle::State>(asio::make_strand(executor));
    auto task = std::make_shared<LinkTask>(client, std::move(owner), executor, control, std::move(trusted));
    asio::co_spawn(control->strand, run_link_task(std::move(task)),
                   asio::bind_cancellation_slot(control->signal.slot(), asio::detached));
    return StartedClient{std::move(client), LinkTaskHandle(std::move(control))};
}

asio::awaitable<std::expected<json::Value, ClientError>> client_request(const ServiceClient& client, std::string op,
                                                                        json::Value params, Sensitivity sensitivity) {
    async::OnScopeExit wipe_params{[&] {
        if (sensitivity == Sensitivity::secret) wipe::json_strings("parameters", params);
    }};
    if (auto member = reserved_param(params)) co_return std::unexpected(ClientError(ReservedParam{op, *member}));
    std::shared_ptr<ConnectedLink> link = client.current();
    const LinkState state = client.link_state();
    if (!link || state != LinkState::Ready)
        co_return std::unexpected(ClientError(LinkDown{state, "cannot send '" + op + "'", client.untrusted_owner()}));
    // `link` keeps the connection alive for this request even when the link
    // task has moved on.
    co_return co_await send_request(link->connection, std::move(op), params, sensitivity);
}

}  // namespace ortavo::ipc
