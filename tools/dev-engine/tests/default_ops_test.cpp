// The default mode's live state, driven by the real pipe client: the hello's snapshot, a tunnel that starts
// and stops with "state" events, a stop that voids a pending "connected", and the connection mode.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch.hpp"
#include "tools/dev-engine/client_runtime.hpp"
#include "tools/dev-engine/default_ops.hpp"
#include "tools/dev-engine/server.hpp"
#include "tools/dev-engine/tests/loopback.hpp"

namespace ortavo::dev_engine {
namespace {

using namespace std::chrono_literals;

class DefaultMode : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = DevEngine::start(
            {dir_.path(), Script{{live_connection(std::make_shared<DefaultOperations>(DefaultTiming{40ms, 20ms}))}}});
        ASSERT_TRUE(started) << started.error().text();
        engine_ = std::move(*started);
        auto config = ipc::default_client_config();
        config.pipe_path = engine_->socket_path().string();
        client_.start_client(config, 64);
        for (;;) {
            auto event = client_.next_event(5000ms);
            ASSERT_TRUE(event) << "no hello";
            if (auto* hello = std::get_if<ipc::client_event::Hello>(&*event)) {
                snapshot_ = hello->hello.snapshot;
                break;
            }
        }
    }

    json::Value call(std::string op, json::Value params = json::Value::object()) {
        auto answer = client_.request(std::move(op), std::move(params)).get();
        return answer ? *answer : json::Value("refused");
    }

    // The tunnel states of the next `count` "state" events.
    std::vector<std::string> states(std::size_t count) {
        std::vector<std::string> seen;
        while (seen.size() < count) {
            auto event = client_.next_event(5000ms);
            if (!event) break;
            if (auto* engine_event = std::get_if<ipc::client_event::Event>(&*event);
                engine_event && engine_event->event.name == "state")
                seen.push_back(engine_event->event.object.at("tunnel").at("state").get<std::string>());
        }
        return seen;
    }

    test_support::ScratchFolder dir_;
    std::unique_ptr<DevEngine> engine_;
    ClientRuntime client_;
    json::Value snapshot_;
};

TEST_F(DefaultMode, TheTunnelStartsAndStopsWithStateEvents) {
    EXPECT_EQ(snapshot_.at("tunnel").at("state"), "stopped");
    EXPECT_EQ(states(1), std::vector<std::string>{"stopped"}) << "the first event after the subscription";

    auto started = call("start", json::Value{{"locationId", "nl-ams"}});
    EXPECT_EQ(started.at("tunnel").at("state"), "connecting");
    EXPECT_EQ(states(2), (std::vector<std::string>{"connecting", "connected"}));
    EXPECT_EQ(call("status").at("tunnel").at("locationId"), "nl-ams");
    EXPECT_EQ(call("connection.mode.set", json::Value{{"mode", "system_proxy"}}), "refused")
        << "the mode changes only while the tunnel is stopped";

    // A stop before the tunnel is up: the pending "connected" never comes.
    EXPECT_EQ(call("stop").at("tunnel").at("state"), "stopping");
    EXPECT_EQ(states(1), std::vector<std::string>{"stopping"});
    EXPECT_EQ(states(1), std::vector<std::string>{"stopped"});
    call("start");
    call("stop");
    EXPECT_EQ(states(3), (std::vector<std::string>{"connecting", "stopping", "stopped"}));
    std::this_thread::sleep_for(80ms);  // past the connect delay: nothing more may follow
    EXPECT_EQ(call("status").at("tunnel").at("state"), "stopped");
}

TEST_F(DefaultMode, AnswersTheFirstReadsAndKeepsTheConnectionMode) {
    EXPECT_EQ(call("connection.mode.get").at("connectionMode").at("mode"), "tun");
    auto set = call("connection.mode.set", json::Value{{"mode", "local_proxy"}, {"listenPort", 1080}});
    EXPECT_EQ(set.at("connectionMode").at("listenAddress"), "127.0.0.1:1080");
    EXPECT_EQ(call("connection.mode.get").at("connectionMode").at("mode"), "local_proxy");
    EXPECT_EQ(call("connection.mode.set", json::Value{{"mode", "vpn"}}), "refused");
    EXPECT_EQ(call("connection.mode.set", json::Value{{"mode", "tun"}, {"listenPort", 0}}), "refused");

    for (const char* op : {"ping", "bootstrap", "capabilities", "killswitch.get", "auth.status"})
        EXPECT_EQ(call(op).at("ok"), true) << op;
    EXPECT_EQ(call("bootstrap").at("bootstrap").at("maintenance").at("active"), false);
    EXPECT_EQ(call("devices.list"), "refused") << "an operation it does not keep";
}

TEST_F(DefaultMode, ListsOneNoticeForTheNoticeAgent) {
    const json::Value first = call("notifications.list").at("inbox").at("desktopAlerts");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].at("id"), "dev-welcome");
    EXPECT_EQ(first[0].at("audience"), "all");
    EXPECT_EQ(first[0].at("publishedAt").get<std::string>().size(), 20u);
    EXPECT_EQ(first[0].at("title").at("en"), "Welcome to Ortavo");
}

// Whether something accepts connections on 127.0.0.1 at the port.
TEST_F(DefaultMode, TheSystemProxyModeServesARealLoopbackListenerAndReportsItsPort) {
    auto set = call("connection.mode.set", json::Value{{"mode", "system_proxy"}});
    const auto mode = set.at("connectionMode");
    const auto port = mode.at("listenPort").get<std::uint16_t>();
    EXPECT_EQ(mode.at("listenAddress"), "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(mode.at("activeMode"), "system_proxy");
    EXPECT_TRUE(loopback_accepts(port));
    EXPECT_EQ(call("connection.mode.get").at("connectionMode").at("listenPort"), port);

    call("connection.mode.set", json::Value{{"mode", "tun"}});
    EXPECT_FALSE(loopback_accepts(port)) << "the listener goes with the mode";
}

}  // namespace
}  // namespace ortavo::dev_engine
