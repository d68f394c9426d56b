#include "ortavo-ipc/backoff.hpp"
#include "ortavo-ipc/client.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <asio/strand.hpp>

#include <atomic>
#include <thread>

namespace ortavo::ipc {
namespace {

using namespace std::chrono_literals;
using testing::TestEngine;

TEST(Jitter, XorshiftStarFromItsSeed) {
    Jitter jitter(1);
    EXPECT_DOUBLE_EQ(jitter.next_unit(), 0.28083505005035947);
    EXPECT_EQ(jitter.state(), 33554433u);

    const std::uint64_t gamma = 0x9E3779B97F4A7C15ull;
    const std::uint64_t epoch = 116444736000000000ull;
    EXPECT_EQ(Jitter::from_filetime(0).state(), gamma);
    EXPECT_EQ(Jitter::from_filetime(epoch - 1).state(), gamma);
    EXPECT_EQ(Jitter::from_filetime(epoch).state(), gamma);
    EXPECT_EQ(Jitter::from_filetime(epoch + 3).state(), 300u ^ gamma);
}

TEST(Backoff, DoublesToTheCapWithUpToAQuarterOfJitter) {
    Jitter jitter(42), mirror(42);
    const double bases_s[] = {0.5, 1, 2, 4, 8, 8, 8, 8, 8, 8, 8};
    for (std::uint32_t attempt = 0; attempt < std::size(bases_s); ++attempt) {
        const Duration delay = reconnect_delay(attempt, 500ms, 8s, jitter);
        const double expected_s = bases_s[attempt] * (1.0 + 0.25 * mirror.next_unit());
        EXPECT_EQ(delay.count(), static_cast<Duration::rep>(std::round(expected_s * 1e9))) << attempt;
        EXPECT_GE(delay, std::chrono::duration_cast<Duration>(std::chrono::duration<double>(bases_s[attempt])));
        EXPECT_LE(delay, std::chrono::duration_cast<Duration>(std::chrono::duration<double>(bases_s[attempt] * 1.25)));
    }
}

TEST(Backoff, NeverOverflows) {
    Jitter jitter(7);
    EXPECT_LE(reconnect_delay(UINT32_MAX, 500ms, 8s, jitter), 10s);
    EXPECT_EQ(reconnect_delay(8, Duration::max() / 3, Duration::max(), jitter), Duration::max());
    const Duration capped = reconnect_delay(40, 1s, 3s, jitter);
    EXPECT_GE(capped, 3s);
    EXPECT_LE(capped, 3750ms);
}

std::string describe(const ClientEvent& event) {
    using namespace client_event;
    if (auto* e = std::get_if<State>(&event)) return "State(" + std::string(link_state_display(e->state)) + ")";
    if (auto* e = std::get_if<Hello>(&event)) return "Hello(v" + std::to_string(e->hello.contract_version) + ")";
    if (auto* e = std::get_if<Subscribed>(&event)) return "Subscribed(" + std::to_string(e->seq) + ")";
    if (auto* e = std::get_if<SubscribeFailed>(&event)) return "SubscribeFailed(" + e->text + ")";
    if (auto* e = std::get_if<Event>(&event))
        return "Event(" + e->event.name + "/" + std::to_string(e->event.seq) + ")";
    auto& r = std::get<Reconnecting>(event);
    return "Reconnecting(" + std::to_string(r.attempt) + ")";
}

// A client started against an in-test engine, with fast timings.
struct Link {
    explicit Link(TestEngine::Serve serve) {
        if (serve) engine.emplace(io, socket.path, std::move(serve));
        config = default_client_config();
        config.pipe_path = socket.path;
        config.connect_window = 0ms;
        config.request_timeout = 1s;
        config.deadline_slack = 1s;
        config.backoff_initial = 2ms;
        config.backoff_max = 8ms;
        config.jitter_seed = 99;
    }

    void start(OwnerRule trusted = platform::is_trusted_pipe_owner) {
        auto channel = async::make_channel<ClientEvent>(512);
        owner.emplace(std::move(channel.second));
        started = client_start(io.get_executor(), config, std::move(channel.first), std::move(trusted));
    }

    ClientEvent next() {
        auto event = testing::run(io, owner->receive());
        if (!event) throw std::runtime_error("the link task ended");
        return std::move(*event);
    }

    std::vector<std::string> next(int count) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) out.push_back(describe(next()));
        return out;
    }

    std::expected<json::Value, ClientError> request(std::string op, json::Value params = json::Value::object()) {
        return testing::run(io, client_request(*started.client, std::move(op), std::move(params)));
    }

    asio::io_context io;
    testing::SocketPath socket;
    std::optional<TestEngine> engine;
    ClientConfig config;
    std::optional<async::Receiver<ClientEvent>> owner;
    StartedClient started;
};

TEST(LinkTask, NoEngineBacksOffWithGrowingJitteredDelays) {
    Link link(nullptr);
    link.start();
    EXPECT_EQ(link.started.client->link_state(), LinkState::Disconnected);
    const double bases_ms[] = {2, 4, 8, 8};
    for (std::uint32_t attempt = 0; attempt < std::size(bases_ms); ++attempt) {
        EXPECT_EQ(link.next(2), (std::vector<std::string>{"State(Connecting)", "State(Disconnected)"}));
        auto event = link.next();
        auto* reconnecting = std::get_if<client_event::Reconnecting>(&event);
        ASSERT_NE(reconnecting, nullptr) << describe(event);
        EXPECT_EQ(reconnecting->attempt, attempt);
        EXPECT_TRUE(reconnecting->reason.starts_with("nothing accepted at " + link.socket.path + " within "))
            << reconnecting->reason;
        EXPECT_TRUE(
            reconnecting->reason.ends_with("(1 attempts): The system cannot find the file specified. (os error 2)"))
            << reconnecting->reason;
        const auto base = std::chrono::duration<double, std::milli>(bases_ms[attempt]);
        EXPECT_GE(reconnecting->delay, std::chrono::duration_cast<Duration>(base));
        EXPECT_LE(reconnecting->delay, std::chrono::duration_cast<Duration>(base * 1.25));
        EXPECT_FALSE(reconnecting->untrusted_owner) << "nothing listens: no owner to distrust";
    }
    auto down = link.request("start");
    ASSERT_FALSE(down);
    EXPECT_FALSE(std::get<LinkDown>(down.error()).untrusted_owner);
    const auto text = client_error_display(down.error());
    EXPECT_TRUE(text == "the service link is Disconnected; cannot send 'start'" ||
                text == "the service link is Connecting; cannot send 'start'")
        << text;
}

TEST(LinkTask, APipeOfAnUntrustedOwnerIsReportedSoAndRequestsSayWhy) {
    Link link([](TestEngine&, PipeSocket&, int) -> asio::awaitable<void> { co_return; });
    link.start([](std::uint32_t) { return false; });
    EXPECT_EQ(link.next(2), (std::vector<std::string>{"State(Connecting)", "State(Disconnected)"}));
    auto event = link.next();
    auto* reconnecting = std::get_if<client_event::Reconnecting>(&event);
    ASSERT_NE(reconnecting, nullptr) << describe(event);
    EXPECT_TRUE(reconnecting->untrusted_owner) << reconnecting->reason;
    EXPECT_TRUE(reconnecting->reason.starts_with("the service pipe is owned by S-1-22-1-")) << reconnecting->reason;
    EXPECT_TRUE(link.started.client->untrusted_owner());
    auto down = link.request("status");
    ASSERT_FALSE(down);
    auto* link_down = std::get_if<LinkDown>(&down.error());
    ASSERT_NE(link_down, nullptr) << client_error_display(down.error());
    EXPECT_TRUE(link_down->untrusted_owner);
}

TEST(LinkTask, RefusedHelloStaysIncompatibleUntilAnAttemptSucceeds) {
    Link link([](TestEngine& engine, PipeSocket& socket, int index) -> asio::awaitable<void> {
        if (index < 2) {
            co_await engine.receive(socket);
            co_await testing::send_text(socket, R"({"id":"1","ok":false,"error":{"code":"E_UPDATE_REQUIRED"}})");
            co_return;
        }
        co_await engine.accept_hello(socket, 3);
        co_await engine.accept_subscribe(socket, 20);
        co_await engine.receive(socket);
    });
    link.start();
    EXPECT_EQ(link.next(6), (std::vector<std::string>{"State(Connecting)", "State(Incompatible)", "Reconnecting(0)",
                                                      "State(Incompatible)", "Reconnecting(1)", "Hello(v3)"}));
    EXPECT_EQ(link.started.client->link_state(), LinkState::Ready);
    EXPECT_EQ(link.next(1), (std::vector<std::string>{"Subscribed(20)"}));
}

TEST(LinkTask, ConnectionLostAndRegainedStartsIdentifiersAndBackoffAfresh) {
    Link link([](TestEngine& engine, PipeSocket& socket, int index) -> asio::awaitable<void> {
        co_await engine.accept_hello(socket);
        co_await engine.accept_subscribe(socket, 11 + index);
        co_await testing::send_text(socket, R"({"event":"state","seq":12,"tunnel":"connected"})");
        auto request = json::parse(co_await engine.receive(socket))->value;
        co_await testing::send_text(socket, R"({"ok":true,"id":")" + request["id"].get<std::string>() + "\"}");
        if (index == 0) co_return;  // the first connection ends here
        co_await engine.receive(socket);
    });
    link.start();
    EXPECT_EQ(link.next(4),
              (std::vector<std::string>{"State(Connecting)", "Hello(v1)", "Subscribed(11)", "Event(state/12)"}));
    EXPECT_TRUE(link.request("status"));
    EXPECT_EQ(link.next(2), (std::vector<std::string>{"State(Disconnected)", "Reconnecting(0)"}));
    EXPECT_EQ(link.next(4),
              (std::vector<std::string>{"State(Connecting)", "Hello(v1)", "Subscribed(12)", "Event(state/12)"}));

    auto refused = link.request("status", json::Value{{"op", "other"}});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<ReservedParam>(refused.error()));
    EXPECT_TRUE(link.request("status"));

    const std::vector<std::string> expected{
        R"({"version":1,"id":"2","op":"subscribe"})",
        R"({"version":1,"id":"3","op":"status"})",
    };
    const auto& received = link.engine->received;
    ASSERT_EQ(received.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(received.begin() + 1, received.begin() + 3), expected);
    EXPECT_EQ(std::vector<std::string>(received.begin() + 4, received.begin() + 6), expected)
        << "a new connection starts at 3 again, and the refused request wrote nothing";
}

TEST(LinkTask, FailedSubscriptionIsADisconnectionEvenWhenItSaysUpdateRequired) {
    Link link([](TestEngine& engine, PipeSocket& socket, int) -> asio::awaitable<void> {
        co_await engine.accept_hello(socket);
        co_await engine.receive(socket);
        co_await testing::send_text(socket, R"({"id":"2","ok":false,"error":{"code":"E_UPDATE_REQUIRED"}})");
        co_await engine.receive(socket);
    });
    link.start();
    EXPECT_EQ(
        link.next(4),
        (std::vector<std::string>{
            "State(Connecting)",
            "SubscribeFailed(this build has been withdrawn (E_UPDATE_REQUIRED on 'subscribe'); update to reconnect)",
            "State(Disconnected)", "Reconnecting(0)"}));
    EXPECT_EQ(link.next(1), (std::vector<std::string>{"State(Connecting)"})) << "not incompatible";
}

TEST(LinkTask, ContractViolationReasonIsTheCloseReasonsDebugForm) {
    Link link([](TestEngine& engine, PipeSocket& socket, int index) -> asio::awaitable<void> {
        co_await engine.accept_hello(socket);
        co_await engine.accept_subscribe(socket);
        if (index == 0) co_await testing::send_text(socket, R"({"event":"x"})");
        co_await engine.receive(socket);
    });
    link.start();
    link.next(3);
    auto event = link.next();
    ASSERT_EQ(describe(event), "State(Disconnected)");
    event = link.next();
    auto* reconnecting = std::get_if<client_event::Reconnecting>(&event);
    ASSERT_NE(reconnecting, nullptr);
    EXPECT_EQ(reconnecting->reason, R"(Failed("contract violation: event 'x' carries no seq"))");
    EXPECT_EQ(reconnecting->attempt, 0u);
}

TEST(LinkTask, EndsWhenTheOwnerIsGoneOrOnAbort) {
    for (bool abort : {false, true}) {
        Link link([](TestEngine& engine, PipeSocket& socket, int) -> asio::awaitable<void> {
            co_await engine.accept_hello(socket);
            co_await engine.accept_subscribe(socket);
            co_await testing::send_text(socket, R"({"event":"a","seq":12})");
        });
        link.start();
        link.next(3);
        if (abort)
            link.started.task.abort();
        else
            link.owner.reset();
        // The engine has closed; a live link task would reconnect within milliseconds.
        link.io.run_for(100ms);
        EXPECT_EQ(link.engine->connections, 1) << (abort ? "abort" : "owner gone");
    }
}

}  // namespace
}  // namespace ortavo::ipc

namespace ortavo::ipc {
namespace {

// Many requests at once from several runtime threads, with events flowing:
// every request gets its own answer and the pending table ends empty.
TEST(LinkTask, ConcurrentRequestsOnAMultiThreadedRuntime) {
    constexpr int callers = 8;
    constexpr int requests_each = 100;
    Link link([](TestEngine& engine, PipeSocket& socket, int) -> asio::awaitable<void> {
        co_await engine.accept_hello(socket);
        co_await engine.accept_subscribe(socket);
        for (std::uint64_t seq = 12;; ++seq) {
            auto text = co_await testing::read_text(socket);
            if (text.empty()) co_return;
            auto request = json::parse(text)->value;
            std::string event = R"({"event":"tick","seq":)" + std::to_string(seq) + "}";
            co_await testing::send_text(socket, event);
            json::Value answer{{"ok", true}, {"id", request["id"]}, {"n", request["n"]}};
            std::string body = json::write(answer);
            co_await testing::send_text(socket, body);
        }
    });
    link.config.request_timeout = 10s;
    link.start();
    ASSERT_EQ(link.next(3), (std::vector<std::string>{"State(Connecting)", "Hello(v1)", "Subscribed(11)"}));

    std::atomic<int> correct{0};
    std::atomic<int> events{0};
    std::atomic<int> finished{0};
    asio::co_spawn(
        link.io,
        [&]() -> asio::awaitable<void> {
            while (auto event = co_await link.owner->receive()) {
                if (std::holds_alternative<client_event::Event>(*event)) ++events;
            }
        },
        asio::detached);
    for (int caller = 0; caller < callers; ++caller) {
        asio::co_spawn(
            asio::make_strand(link.io),
            [&, caller]() -> asio::awaitable<void> {
                for (int i = 0; i < requests_each; ++i) {
                    const int n = caller * 1000 + i;
                    json::Value params{{"n", n}};
                    std::string op = "echo";
                    auto answer = co_await client_request(*link.started.client, std::move(op), std::move(params));
                    if (answer && (*answer)["n"] == n) ++correct;
                }
                if (++finished == callers) link.started.task.abort();
            },
            asio::detached);
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] { link.io.run_for(20s); });
    while (finished < callers) std::this_thread::sleep_for(1ms);
    link.io.stop();
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(correct.load(), callers * requests_each);
    EXPECT_EQ(link.started.client->current()->connection->pending_count(), 0u);
    EXPECT_GT(events.load(), 0);
}

}  // namespace
}  // namespace ortavo::ipc
