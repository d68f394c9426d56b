#include "ortavo-ipc/pump.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace ortavo::ipc {
namespace {

using testing::Wire;

struct IntakeCase {
    const char* name;
    std::vector<std::string> frames;  // sent by the engine, which then closes its end
    std::vector<std::string> events;  // "name/seq/at/resync" of each event queued
    bool answered;                    // whether the request waiting under "7" got an answer
    std::string close;                // the close reason's debug form

    // The case's name where the test runner lists the parameter.
    friend void PrintTo(const IntakeCase& c, std::ostream* os) { *os << c.name; }
};

std::string describe(const ServiceEvent& e) {
    return e.name + "/" + std::to_string(e.seq) + "/" + e.at.value_or("-") + "/" +
           (e.resync ? (*e.resync ? "true" : "false") : "-");
}

class EventIntake : public ::testing::TestWithParam<IntakeCase> {};

TEST_P(EventIntake, SortsFramesAndEndsWithTheRightReason) {
    const IntakeCase& c = GetParam();
    Wire wire;
    auto waiting = wire.connection->register_pending("7");
    ASSERT_TRUE(waiting);
    testing::run(wire.io, [&]() -> asio::awaitable<void> {
        for (const auto& frame : c.frames) co_await testing::send_text(wire.engine, frame);
        wire.engine.shutdown(asio::socket_base::shutdown_send);
    }());
    wire.io.restart();
    wire.io.run();

    std::vector<std::string> events;
    for (const auto& e : wire.queued_events()) events.push_back(describe(e));
    EXPECT_EQ(events, c.events);
    auto answer = testing::run(wire.io, waiting->wait_until(Clock::now()));
    EXPECT_EQ(answer.status == async::OneShotReceiver<PendingAnswer>::Status::value, c.answered);
    EXPECT_EQ(wire.close_text(), c.close);
    EXPECT_TRUE(wire.connection->is_closed());
    EXPECT_EQ(wire.connection->pending_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, EventIntake,
    ::testing::Values(
        IntakeCase{"event_with_id_is_an_event",
                   {R"({"event":"traffic","seq":5,"id":"7"})"},
                   {"traffic/5/-/-"},
                   false,
                   "CleanClose"},
        IntakeCase{"numeric_event_with_id_is_an_answer", {R"({"event":5,"id":"7","ok":true})"}, {}, true, "CleanClose"},
        IntakeCase{
            "at_and_resync_only_when_typed",
            {R"({"event":"x","seq":3,"resync":"yes","at":7})", R"({"event":"y","seq":4,"resync":false,"at":"t"})"},
            {"x/3/-/-", "y/4/t/false"},
            false,
            "CleanClose"},
        IntakeCase{"largest_seq",
                   {R"({"event":"x","seq":18446744073709551615})"},
                   {"x/18446744073709551615/-/-"},
                   false,
                   "CleanClose"},
        IntakeCase{
            "answer_nobody_waits_for", {R"({"id":"99","ok":true})", R"({"id":"7","ok":true})"}, {}, true, "CleanClose"},
        IntakeCase{"missing_seq",
                   {R"({"event":"x"})"},
                   {},
                   false,
                   R"(Failed("contract violation: event 'x' carries no seq"))"},
        IntakeCase{"negative_seq",
                   {R"({"event":"x","seq":-1})"},
                   {},
                   false,
                   R"(Failed("contract violation: event 'x' carries no seq"))"},
        IntakeCase{"fraction_seq",
                   {R"({"event":"x","seq":1.5})"},
                   {},
                   false,
                   R"(Failed("contract violation: event 'x' carries no seq"))"},
        IntakeCase{"neither", {R"({"ok":true})"}, {}, false, R"(Failed("frame is neither a response nor an event"))"},
        IntakeCase{"numeric_id",
                   {R"({"id":7,"ok":true})"},
                   {},
                   false,
                   R"(Failed("frame is neither a response nor an event"))"},
        IntakeCase{
            "array", {"[1,2]"}, {}, false, R"(Failed("contract violation: frame payload is not a JSON object"))"},
        IntakeCase{"stops_at_the_first_violation",
                   {R"({"ok":true})", R"({"id":"7","ok":true})"},
                   {},
                   false,
                   R"(Failed("frame is neither a response nor an event"))"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventIntake, BadJsonAndOversizeFramesFailTheConnection) {
    {
        Wire wire;
        testing::run(wire.io, testing::send_text(wire.engine, "{nope"));
        wire.engine.shutdown(asio::socket_base::shutdown_send);
        wire.io.restart();
        wire.io.run();
        EXPECT_TRUE(wire.close_text().starts_with(R"(Failed("contract violation: frame payload is not JSON: )"))
            << wire.close_text();
    }
    {
        Wire wire;
        const std::string prefix("\x00\x10\x00\x01", 4);  // 1048577
        asio::write(wire.engine, asio::buffer(prefix));
        wire.io.run();
        EXPECT_EQ(wire.close_text(),
                  R"(Failed("incoming frame announces 1048577 bytes, above the 1048576 byte limit"))");
    }
    {
        // A number literal of nearly a megabyte, beyond a double's range: the
        // reason names its head, not all of it.
        Wire wire;
        const std::string body = R"({"id":"3","n":1)" + std::string(engine_frame_limit - 32, '0') + "}";
        testing::run(wire.io, testing::send_text(wire.engine, body));
        wire.engine.shutdown(asio::socket_base::shutdown_send);
        wire.io.restart();
        wire.io.run();
        EXPECT_EQ(wire.close_text(),
                  R"(Failed("contract violation: frame payload is not JSON: number out of range: 1)" +
                      std::string(31, '0') + R"(..."))");
    }
}

TEST(EventIntake, EngineResetBetweenFramesIsACleanCloseAndDropsWaitingRequests) {
    Wire wire;
    auto waiting = wire.connection->register_pending("3");
    testing::run(wire.io, [&]() -> asio::awaitable<void> {
        co_await testing::send_text(wire.engine, R"({"event":"a","seq":1})");
    }());
    // The client writes something the engine never reads; the engine's close
    // with unread data resets the client's end.
    testing::run(wire.io, [&]() -> asio::awaitable<void> { co_await wire.connection->write_frame_locked("{}"); }());
    wire.engine.close();
    wire.io.restart();
    wire.io.run();
    // A broken pipe is the end of the stream, so between frames it is clean.
    EXPECT_EQ(wire.close_text(), "CleanClose");
    auto answer = testing::run(wire.io, waiting->wait_until(Clock::time_point::max()));
    EXPECT_EQ(answer.status, async::OneShotReceiver<PendingAnswer>::Status::closed);
}

TEST(EventIntake, FullChannelHoldsBackLaterAnswers) {
    Wire wire(2);
    auto waiting = wire.connection->register_pending("7");
    testing::run(wire.io, [&]() -> asio::awaitable<void> {
        for (int seq = 1; seq <= 3; ++seq)
            co_await testing::send_text(wire.engine, R"({"event":"e","seq":)" + std::to_string(seq) + "}");
        co_await testing::send_text(wire.engine, R"({"id":"7","ok":true})");
    }());
    wire.io.restart();
    wire.io.run_for(std::chrono::milliseconds(20));
    EXPECT_EQ(wire.events->queued(), 2u);
    EXPECT_EQ(wire.connection->pending_count(), 1u) << "the answer behind the waiting event must not overtake it";

    auto first = testing::run(wire.io, wire.events->receive());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->seq, 1u);
    wire.io.restart();
    wire.io.run_for(std::chrono::milliseconds(20));
    EXPECT_EQ(wire.connection->pending_count(), 0u);
    std::vector<std::uint64_t> rest;
    for (const auto& e : wire.queued_events()) rest.push_back(e.seq);
    EXPECT_EQ(rest, (std::vector<std::uint64_t>{2, 3}));
    auto answer = testing::run(wire.io, waiting->wait_until(Clock::now()));
    EXPECT_EQ(answer.status, async::OneShotReceiver<PendingAnswer>::Status::value);
}

TEST(EventIntake, EventsForAGoneReceiverAreDiscardedAndReadingGoesOn) {
    Wire wire(1);
    auto waiting = wire.connection->register_pending("7");
    wire.events.reset();
    testing::run(wire.io, [&]() -> asio::awaitable<void> {
        co_await testing::send_text(wire.engine, R"({"event":"e","seq":1})");
        co_await testing::send_text(wire.engine, R"({"event":"e","seq":2})");
        co_await testing::send_text(wire.engine, R"({"id":"7","ok":true})");
    }());
    wire.io.restart();
    wire.io.run_for(std::chrono::milliseconds(20));
    auto answer = testing::run(wire.io, waiting->wait_until(Clock::now()));
    EXPECT_EQ(answer.status, async::OneShotReceiver<PendingAnswer>::Status::value);
}

TEST(EventIntake, AbortedPumpReportsNothing) {
    Wire wire;
    wire.pump.abort();
    wire.io.run();
    EXPECT_EQ(wire.close_text(), "(open)");
    auto [status, event] = wire.events->try_receive();
    EXPECT_EQ(status, async::Receiver<ServiceEvent>::TryStatus::closed) << "the pump's sender is gone with it";
}

TEST(CloseReason, DebugForm) {
    const std::pair<CloseReason, std::string> cases[] = {
        {CleanClose{}, "CleanClose"},
        {PeerClosed{"The pipe has been ended. (os error 109)"},
         R"#(PeerClosed("The pipe has been ended. (os error 109)"))#"},
        {Failed{"a\\b\"c\td\re\nf"}, R"(Failed("a\\b\"c\td\re\nf"))"},
        {Failed{std::string("nul\0bell\x07", 9)}, R"(Failed("nul\0bell\u{7}"))"},
        {Failed{"caf\xC3\xA9 \xC2\x85"}, "Failed(\"caf\xC3\xA9 \\u{85}\")"},
    };
    for (const auto& [reason, text] : cases) EXPECT_EQ(close_reason_debug(reason), text);
}

TEST(EventPayload, NamedMemberOrTunnelForState) {
    auto event = [](const char* text) {
        ServiceEvent e;
        e.object = json::parse(text)->value;
        e.name = e.object["event"].get<std::string>();
        return e;
    };
    auto state = event(R"({"event":"state","seq":1,"tunnel":"connected","state":"x"})");
    ASSERT_NE(event_payload(state), nullptr);
    EXPECT_EQ(*event_payload(state), "connected");
    auto snapshot = event(R"({"event":"snapshot","seq":1,"snapshot":{"a":1}})");
    ASSERT_NE(event_payload(snapshot), nullptr);
    EXPECT_EQ(*event_payload(snapshot), (json::Value{{"a", 1}}));
    auto split = event(R"({"event":"splitTunnel","seq":1,"splittunnel":1,"splitTunnel":2})");
    EXPECT_EQ(*event_payload(split), 2);
    EXPECT_EQ(event_payload(event(R"({"event":"bare","seq":1})")), nullptr);
}

}  // namespace
}  // namespace ortavo::ipc
