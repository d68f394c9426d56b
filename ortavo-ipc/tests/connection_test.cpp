#include "ortavo-ipc/connection.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>

namespace ortavo::ipc {
namespace {

using namespace std::chrono_literals;
using testing::Wire;

json::Value parse(std::string_view text) { return json::parse(text)->value; }

TEST(AnswerToResult, MapsTheEngineAnswer) {
    struct Case {
        const char* op;
        const char* answer;
        std::string error;  // "" = success
        std::optional<std::string> update_detail = std::nullopt;
        std::optional<std::string> reason = std::nullopt;
        std::optional<std::int64_t> minimum_bytes = std::nullopt;
        std::optional<std::int64_t> retry_after_ms = std::nullopt;
    };
    const Case cases[] = {
        {"a", R"({"id":"5","ok":true})", ""},
        {"a", R"({"id":"5","ok":"true"})", "the service rejected 'a' with unknown"},
        {"a", R"({"id":"5"})", "the service rejected 'a' with unknown"},
        {"a", R"({"ok":false,"error":"E_X"})", "the service rejected 'a' with unknown"},
        {"a", R"({"ok":false,"error":{"code":""}})", "the service rejected 'a' with "},
        {"a", R"({"ok":false,"error":{"code":"E_UNKNOWN_OP","reason":"r"}})",
         "the service does not support 'a' (E_UNKNOWN_OP)"},
        {"a", R"({"ok":false,"error":{"code":"E_UPDATE_REQUIRED"}})",
         "this build has been withdrawn (E_UPDATE_REQUIRED on 'a'); update to reconnect"},
        {"a",
         R"({"ok":false,"error":{"code":"E_QUOTA","reason":"size","minimumBytes":-1,"retryAfterMs":60000,"message":"m"}})",
         "the service rejected 'a' with E_QUOTA", std::nullopt, "size", -1, 60000},
        {"a", R"({"ok":false,"error":{"code":"E","reason":5,"minimumBytes":1.5,"retryAfterMs":18446744073709551615}})",
         "the service rejected 'a' with E"},
        {"a",
         R"({"ok":false,"error":{"code":"E","minimumBytes":9223372036854775807,"retryAfterMs":-9223372036854775808}})",
         "the service rejected 'a' with E", std::nullopt, std::nullopt, INT64_MAX, INT64_MIN},
        {"update.check", R"({"ok":false,"error":{"code":"E_UNAVAILABLE","message":"update_check_failed"}})",
         "the service rejected 'update.check' with E_UNAVAILABLE", "update_check_failed"},
        {"update.apply", R"({"ok":false,"error":{"code":"E_UNAVAILABLE","message":"update_latest_check_failed"}})",
         "the service rejected 'update.apply' with E_UNAVAILABLE", "update_latest_check_failed"},
        {"update.apply", R"({"ok":false,"error":{"code":"E_UNAVAILABLE","message":"disk full"}})",
         "the service rejected 'update.apply' with E_UNAVAILABLE"},
        {"update.check", R"({"ok":false,"error":{"code":"E_OTHER","message":"update_check_failed"}})",
         "the service rejected 'update.check' with E_OTHER"},
        {"devices.list", R"({"ok":false,"error":{"code":"E_UNAVAILABLE","message":"update_check_failed"}})",
         "the service rejected 'devices.list' with E_UNAVAILABLE"},
    };
    for (const auto& c : cases) {
        const json::Value answer = parse(c.answer);
        auto result = answer_to_result(c.op, answer);
        if (c.error.empty()) {
            ASSERT_TRUE(result) << c.answer;
            EXPECT_EQ(*result, answer) << "the whole answer, id and ok included";
            continue;
        }
        ASSERT_FALSE(result) << c.answer;
        EXPECT_EQ(client_error_display(result.error()), c.error) << c.answer;
        if (auto* rejected = std::get_if<Rejected>(&result.error())) {
            EXPECT_EQ(rejected->update_detail, c.update_detail) << c.answer;
            EXPECT_EQ(rejected->reason, c.reason) << c.answer;
            EXPECT_EQ(rejected->minimum_bytes, c.minimum_bytes) << c.answer;
            EXPECT_EQ(rejected->retry_after_ms, c.retry_after_ms) << c.answer;
        }
    }
}

TEST(ParseFrameObject, ObjectsOnly) {
    EXPECT_TRUE(parse_frame_object(" \t{\"a\":1}\r\n"));
    const std::pair<std::string, std::string> refused[] = {
        {"[1,2]", "contract violation: frame payload is not a JSON object"},
        {"\"x\"", "contract violation: frame payload is not a JSON object"},
    };
    for (const auto& [body, text] : refused) EXPECT_EQ(client_error_display(parse_frame_object(body).error()), text);
    for (std::string body : {std::string("{} x"), std::string("{\f}"), std::string(129, '[') + std::string(129, ']')}) {
        auto result = parse_frame_object(body);
        ASSERT_FALSE(result) << body;
        EXPECT_TRUE(
            client_error_display(result.error()).starts_with("contract violation: frame payload is not JSON: "));
    }
    EXPECT_TRUE(parse_frame_object("{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}"));
}

TEST(Envelope, EnvelopeMembersFirstThenParametersInByteOrder) {
    EXPECT_EQ(encode_envelope(1, "3", "connection.mode.get", json::Value::object()),
              R"({"version":1,"id":"3","op":"connection.mode.get"})");
    EXPECT_EQ(encode_envelope(2, "4", "x", parse(R"({"b":{"z":1,"y":[true,null]},"a":"\u0001","B":1.5})")),
              R"({"version":2,"id":"4","op":"x","B":1.5,"a":"\u0001","b":{"y":[true,null],"z":1}})");
}

TEST(Envelope, ReservedParameterNames) {
    EXPECT_EQ(reserved_param(parse(R"({"a":1,"op":"x"})")), "op");
    EXPECT_EQ(reserved_param(parse(R"({"id":"9"})")), "id");
    EXPECT_EQ(reserved_param(parse(R"({"version":2})")), "version");
    EXPECT_EQ(reserved_param(parse(R"({"Op":1,"ops":2,"nested":{"op":1}})")), std::nullopt);
}

// The engine's side of one request: the frame it received.
asio::awaitable<std::string> engine_reads(Wire& wire) { co_return co_await testing::read_text(wire.engine); }

TEST(Request, AnswerByIdentifier) {
    Wire wire;
    std::optional<std::expected<json::Value, ClientError>> result;
    asio::co_spawn(
        wire.io,
        [&]() -> asio::awaitable<void> {
            result = co_await send_request(wire.connection, "x", parse(R"({"b":1,"a":2})"));
        },
        testing::rethrow);
    auto sent = testing::run(wire.io, engine_reads(wire));
    EXPECT_EQ(sent, R"({"version":1,"id":"2","op":"x","a":2,"b":1})");
    testing::run(wire.io, [&]() -> asio::awaitable<void> {
        co_await testing::send_text(wire.engine, R"({"id":"9","ok":true})");  // nobody waits for 9
        co_await testing::send_text(wire.engine, R"({"id":"2","ok":true,"z":[1]})");
    }());
    while (!result) wire.io.run_one();
    ASSERT_TRUE(*result);
    EXPECT_EQ(**result, parse(R"({"id":"2","ok":true,"z":[1]})"));
    EXPECT_EQ(wire.connection->pending_count(), 0u);
}

TEST(Request, DeadlineCountsFromTheEndOfTheWriteAndLeavesNoEntry) {
    auto table = std::make_shared<DeadlineTable>();
    table->ops["slow"] = 0;
    Wire wire(256, Deadlines{table, 2s, 30ms});
    auto result = testing::run(wire.io, send_request(wire.connection, "slow", json::Value::object()));
    ASSERT_FALSE(result);
    EXPECT_EQ(client_error_display(result.error()), "the service did not answer 'slow' within 30ms");
    EXPECT_EQ(wire.connection->pending_count(), 0u);
    // The late answer finds no entry and is dropped; the connection goes on.
    testing::run(wire.io, testing::send_text(wire.engine, R"({"id":"2","ok":true})"));
    wire.io.run_for(10ms);
    EXPECT_FALSE(wire.connection->is_closed());
}

// One sweeper keeps every deadline of a connection: a short deadline that
// comes after a long one must not wait for the long one.
TEST(Request, ShortDeadlineAfterALongOneEndsOnTime) {
    auto table = std::make_shared<DeadlineTable>();
    table->ops["long"] = 60000;
    table->ops["short"] = 30;
    Wire wire(256, Deadlines{table, 2s, 0ms});
    std::optional<std::expected<json::Value, ClientError>> long_result;
    asio::co_spawn(
        wire.io,
        [&]() -> asio::awaitable<void> {
            long_result = co_await send_request(wire.connection, "long", json::Value::object());
        },
        testing::rethrow);
    wire.io.run_for(5ms);
    const auto start = Clock::now();
    auto short_result = testing::run(wire.io, send_request(wire.connection, "short", json::Value::object()));
    ASSERT_FALSE(short_result);
    EXPECT_EQ(client_error_display(short_result.error()), "the service did not answer 'short' within 30ms");
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_FALSE(long_result);
    EXPECT_EQ(wire.connection->pending_count(), 1u);
    testing::run(wire.io, testing::send_text(wire.engine, R"({"id":"2","ok":true})"));
    while (!long_result) wire.io.run_one();
    EXPECT_TRUE(*long_result);
}

// Starts the request "x" and runs until the engine has read it; `result` is
// set when the request ends.
void send_x_until_the_engine_has_it(Wire& wire, std::optional<std::expected<json::Value, ClientError>>& result) {
    asio::co_spawn(
        wire.io,
        [&]() -> asio::awaitable<void> { result = co_await send_request(wire.connection, "x", json::Value::object()); },
        testing::rethrow);
    testing::run(wire.io, engine_reads(wire));
}

// The deadline sweeper must not keep a connection alive: a link that is
// dropped (its pump aborted, never draining) still frees it and its descriptor.
TEST(Request, ADroppedConnectionIsFreedAfterItsRequestsEnd) {
    Wire wire;
    std::optional<std::expected<json::Value, ClientError>> result;
    send_x_until_the_engine_has_it(wire, result);
    testing::run(wire.io, testing::send_text(wire.engine, R"({"id":"2","ok":true})"));
    while (!result) wire.io.run_one();
    ASSERT_TRUE(*result);

    std::weak_ptr<ClientConnection> weak = wire.connection;
    wire.pump.abort();
    wire.connection.reset();
    wire.io.restart();
    wire.io.run_for(20ms);
    EXPECT_TRUE(weak.expired());
}

TEST(Request, EndsAsDroppedWhenTheConnectionEnds) {
    Wire wire;
    std::optional<std::expected<json::Value, ClientError>> result;
    send_x_until_the_engine_has_it(wire, result);
    wire.engine.close();
    while (!result) wire.io.run_one();
    ASSERT_FALSE(*result);
    EXPECT_EQ(client_error_display(result->error()), "the service link dropped before the answer to 'x' arrived");
}

TEST(Request, OnAClosedConnectionEndsAtOnceWithoutWriting) {
    Wire wire(256, Deadlines{std::make_shared<const DeadlineTable>(), 60s, {}});
    wire.engine.shutdown(asio::socket_base::shutdown_send);
    wire.io.run();  // the pump ends and closes the connection
    ASSERT_TRUE(wire.connection->is_closed());
    auto result = testing::run(wire.io, send_request(wire.connection, "x", json::Value::object()));
    ASSERT_FALSE(result);
    EXPECT_TRUE(std::holds_alternative<Dropped>(result.error()));
    EXPECT_EQ(wire.connection->pending_count(), 0u);
    EXPECT_EQ(wire.engine.available(), 0u) << "nothing may have been written";
}

TEST(Request, OversizeEnvelopeIsAFrameErrorAndNothingIsWritten) {
    Wire wire;
    const std::string filler(262144 - std::string(R"({"version":1,"id":"2","op":"x","p":""})").size(), 'f');
    auto big = testing::run(wire.io, send_request(wire.connection, "x", json::Value{{"p", filler + "f"}}));
    ASSERT_FALSE(big);
    EXPECT_EQ(client_error_display(big.error()), "outgoing frame of 262145 bytes exceeds the 262144 byte limit");
    EXPECT_EQ(wire.connection->pending_count(), 0u);
    EXPECT_FALSE(wire.connection->is_closed());

    // Exactly at the limit it goes out (as id 3: the refused one used 2).
    std::optional<std::expected<json::Value, ClientError>> result;
    asio::co_spawn(
        wire.io,
        [&]() -> asio::awaitable<void> {
            json::Value params{{"p", filler}};
            result = co_await send_request(wire.connection, "x", params);
        },
        testing::rethrow);
    auto sent = testing::run(wire.io, engine_reads(wire));
    EXPECT_EQ(sent.size(), 262144u);
}

TEST(Request, ParametersThatAreNotUtf8AreRefusedAndNothingIsWritten) {
    Wire wire;
    const std::pair<const char*, json::Value> cases[] = {
        {"string", json::Value{{"password", "pa\xFFss"}}},
        {"member_name", json::Value{{"a\xC0\xAF", 1}}},
        {"nested", json::Value{{"list", json::Value::array({"ok", json::Value{{"x", "\xED\xA0\x80"}}})}}},
    };
    for (const auto& [name, params] : cases) {
        auto result = testing::run(wire.io, send_request(wire.connection, "auth.password", params));
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(client_error_display(result.error()),
                  "contract violation: encode 'auth.password': a string is not valid UTF-8")
            << name;
        EXPECT_EQ(wire.connection->pending_count(), 0u) << name;
    }
    EXPECT_FALSE(wire.connection->is_closed());
    EXPECT_EQ(wire.engine.available(), 0u) << "nothing may have been written";
}

TEST(Request, EngineGoneBeforeTheWriteLeavesACleanClose) {
    Wire wire;
    wire.io.poll();  // the pump waits for the engine
    wire.engine.close();
    // The write meets the closed peer before the pump has read the end.
    auto result = testing::run(wire.io, send_request(wire.connection, "x", json::Value::object()));
    ASSERT_FALSE(result);
    EXPECT_TRUE(std::holds_alternative<Dropped>(result.error())) << client_error_display(result.error());
    wire.io.restart();
    wire.io.run();
    EXPECT_EQ(wire.close_text(), "CleanClose");
}

TEST(Request, WriteAbandonedHalfWayClosesTheConnectionAndDropsTheOthers) {
    Wire wire(256, {std::make_shared<const DeadlineTable>(), 10s, {}}, 4096);
    // A request waiting for its answer on the same connection.
    std::optional<std::expected<json::Value, ClientError>> waiting;
    asio::co_spawn(
        wire.io,
        [&]() -> asio::awaitable<void> {
            waiting = co_await send_request(wire.connection, "a", json::Value::object());
        },
        testing::rethrow);
    EXPECT_EQ(testing::run(wire.io, engine_reads(wire)), R"({"version":1,"id":"2","op":"a"})");

    // A large request whose write cannot finish while the engine is not
    // reading, abandoned by its caller.
    asio::cancellation_signal cancel;
    bool abandoned_done = false;
    asio::co_spawn(
        wire.io,
        [&]() -> asio::awaitable<void> {
            json::Value params{{"p", std::string(200000, 'x')}};
            co_await send_request(wire.connection, "big", params);
        },
        asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr) { abandoned_done = true; }));
    wire.io.run_for(20ms);
    ASSERT_FALSE(abandoned_done) << "the write should still be blocked";
    cancel.emit(asio::cancellation_type::terminal);
    while (!waiting || !abandoned_done) wire.io.run_one();

    ASSERT_FALSE(*waiting);
    EXPECT_TRUE(std::holds_alternative<Dropped>(waiting->error()));
    EXPECT_TRUE(wire.connection->is_closed());
    EXPECT_TRUE(wire.close_text().starts_with("Failed(")) << wire.close_text();
    // What reached the engine ends inside a frame, never as a whole one.
    auto rest = testing::run(wire.io, read_frame(wire.engine, engine_frame_limit));
    ASSERT_FALSE(rest);
    EXPECT_EQ(frame_error_display(rest.error()), "stream ended inside a frame body");
}

TEST(Request, WritesOneFrameAtATimeInLockOrder) {
    Wire wire;
    int finished = 0;
    for (const char* op : {"first", "second", "third"}) {
        asio::co_spawn(
            wire.io,
            [&, op]() -> asio::awaitable<void> {
                json::Value params{{"p", std::string(100000, 'x')}};
                co_await send_request(wire.connection, op, params);
                ++finished;
            },
            testing::rethrow);
    }
    std::vector<std::string> ops;
    for (int i = 0; i < 3; ++i) {
        auto frame = parse(testing::run(wire.io, engine_reads(wire)));
        ops.push_back(frame["op"].get<std::string>());
        testing::run(wire.io,
                     testing::send_text(wire.engine, R"({"ok":true,"id":")" + frame["id"].get<std::string>() + "\"}"));
    }
    while (finished < 3) wire.io.run_one();
    EXPECT_EQ(ops, (std::vector<std::string>{"first", "second", "third"}));
}

}  // namespace
}  // namespace ortavo::ipc
