#include "ortavo-ipc/hello.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace ortavo::ipc {
namespace {

using namespace std::chrono_literals;
using testing::TestEngine;

json::Value parse(std::string_view text) { return json::parse(text)->value; }

TEST(Hello, RequestFrame) {
    ClientConfig config = default_client_config();
    config.client_version = "1.0.106";
    EXPECT_EQ(hello_request_body(config), R"({"version":1,"id":"1","op":"hello","minVersion":1,"maxVersion":1,)"
                                          R"("client":{"kind":"ui","name":"OrtaVo Desktop","version":"1.0.106"}})");
}

TEST(Hello, AcceptedAnswerChecks) {
    const std::string good_rest = R"("role":"user","service":{"version":"2.1"},"snapshot":{})";
    const std::pair<std::string, std::string> refused[] = {
        {R"({"version":-1,)" + good_rest + "}", "hello answer carries no version"},
        {R"({"version":1.5,)" + good_rest + "}", "hello answer carries no version"},
        {R"({"version":4294967296,)" + good_rest + "}", "hello answer carries no version"},
        {R"({"version":"1",)" + good_rest + "}", "hello answer carries no version"},
        {R"({)" + good_rest + "}", "hello answer carries no version"},
        {R"({"version":1,"service":{"version":"2"},"snapshot":{}})", "hello answer carries no role"},
        {R"({"version":1,"role":"user","service":"2","snapshot":{}})", "hello answer carries no service identity"},
        {R"({"version":1,"role":"user","service":{"version":3},"snapshot":{}})",
         "hello answer carries no service version"},
        {R"({"version":1,"role":"user","service":{"version":"3"}})", "hello answer carries no snapshot"},
        {R"({"version":1,"role":"user","service":{"version":"3"},"snapshot":[]})", "hello answer carries no snapshot"},
    };
    for (const auto& [answer, text] : refused) {
        auto hello = parse_hello_answer(parse(answer));
        ASSERT_FALSE(hello) << answer;
        EXPECT_EQ(client_error_display(hello.error()), "contract violation: " + text) << answer;
    }

    auto hello = parse_hello_answer(parse(
        R"({"version":4294967295,"role":"Admin","service":{"version":"2.1","os":7},"snapshot":{"seq":7,"x":[1]}})"));
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->contract_version, 4294967295u);
    EXPECT_EQ(hello->role, (ServiceRole{ServiceRole::Kind::Other, "Admin"}));
    EXPECT_EQ(hello->service_version, "2.1");
    EXPECT_EQ(hello->service_os, "");
    EXPECT_EQ(hello->snapshot, parse(R"({"seq":7,"x":[1]})"));
    EXPECT_EQ(hello->snapshot_seq, 7u);

    const std::pair<const char*, ServiceRole> roles[] = {
        {"user", {ServiceRole::Kind::User, ""}},
        {"admin", {ServiceRole::Kind::Admin, ""}},
        {"", {ServiceRole::Kind::Other, ""}},
    };
    for (const auto& [role, expected] : roles) {
        auto answer = parse(R"({"version":2,"service":{"version":"v","os":"windows"},"snapshot":{"seq":-3}})");
        answer["role"] = role;
        auto parsed = parse_hello_answer(answer);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->role, expected);
        EXPECT_EQ(parsed->service_os, "windows");
        EXPECT_EQ(parsed->snapshot_seq, 0u);
    }
}

TEST(Hello, Refusals) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"ok":false,"error":{"code":"E_UPDATE_REQUIRED"}})",
         "this build has been withdrawn (E_UPDATE_REQUIRED on 'hello'); update to reconnect"},
        {R"({"ok":false,"error":{"code":"E_OLD"}})",
         "the service refused hello with E_OLD: no usable contract version"},
        {R"({"ok":false,"error":{"code":""}})", "the service refused hello with : no usable contract version"},
        {R"({"ok":false,"error":{"code":5}})", "the service refused hello with unknown: no usable contract version"},
        {R"({"ok":false,"error":"E_OLD"})", "the service refused hello with unknown: no usable contract version"},
        {R"({"ok":"true"})", "the service refused hello with unknown: no usable contract version"},
    };
    for (const auto& [answer, text] : cases) EXPECT_EQ(client_error_display(parse_hello_refusal(parse(answer))), text);
}

// One connection attempt against an engine that serves its first connection
// with `serve`.
struct Attempt {
    explicit Attempt(TestEngine::Serve serve) : engine(io, socket.path, std::move(serve)) {
        config = default_client_config();
        config.pipe_path = socket.path;
        config.connect_window = 0ms;
        config.request_timeout = 2s;
    }

    std::expected<OpenedConnection, OpenFailure> open(const OwnerRule& trusted = [](std::uint32_t) { return true; }) {
        auto [sender, receiver] = async::make_channel<ServiceEvent>(256);
        events.emplace(std::move(receiver));
        return testing::run(io, open_connection(io.get_executor(), config, std::move(sender), trusted));
    }

    asio::io_context io;
    testing::SocketPath socket;
    TestEngine engine;
    ClientConfig config;
    std::optional<async::Receiver<ServiceEvent>> events;
};

std::string failure_text(const std::expected<OpenedConnection, OpenFailure>& opened) {
    return opened ? "(connected)" : client_error_display(opened.error().error);
}

TEST(OpenConnection, NegotiatedVersionCarriesIntoEveryRequest) {
    Attempt attempt([](TestEngine& engine, PipeSocket& socket, int) -> asio::awaitable<void> {
        co_await engine.accept_hello(socket, 2);
        co_await testing::send_text(socket, R"({"event":"early","seq":11})");  // before the subscription's answer
        co_await engine.accept_subscribe(socket, 41);
        auto request = json::parse(co_await engine.receive(socket))->value;
        co_await testing::send_text(socket, R"({"ok":true,"id":")" + request["id"].get<std::string>() + "\"}");
        co_await engine.receive(socket);
    });
    auto opened = attempt.open();
    ASSERT_TRUE(opened) << failure_text(opened);
    EXPECT_EQ(opened->seq, 41u);
    EXPECT_EQ(opened->link->hello.contract_version, 2u);
    EXPECT_EQ(opened->link->hello.snapshot_seq, 10u);
    auto answer = testing::run(attempt.io, send_request(opened->link->connection, "status", json::Value::object()));
    EXPECT_TRUE(answer);
    ASSERT_GE(attempt.engine.received.size(), 3u);
    EXPECT_EQ(attempt.engine.received[1], R"({"version":2,"id":"2","op":"subscribe"})");
    EXPECT_EQ(attempt.engine.received[2], R"({"version":2,"id":"3","op":"status"})");
    auto early = testing::run(attempt.io, attempt.events->receive());
    ASSERT_TRUE(early);
    EXPECT_EQ(early->name, "early");
}

struct FailureCase {
    const char* name;
    std::function<asio::awaitable<void>(TestEngine&, PipeSocket&)> serve;
    bool after_hello;
    std::string text;  // the error's display text, or its beginning when it ends with "…"

    // The case's name where the test runner lists the parameter.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class OpenFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OpenFailures, ReportTheTypedError) {
    const FailureCase& c = GetParam();
    Attempt attempt([&c](TestEngine& engine, PipeSocket& socket, int) -> asio::awaitable<void> {
        co_await c.serve(engine, socket);
    });
    attempt.config.request_timeout = 30ms;
    auto opened = attempt.open();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().after_hello, c.after_hello);
    std::string text = c.text;
    const std::string actual = client_error_display(opened.error().error);
    if (text.ends_with("…"))
        EXPECT_TRUE(actual.starts_with(text.substr(0, text.size() - 3))) << actual;
    else
        EXPECT_EQ(actual, text);
}

asio::awaitable<void> hold_open(PipeSocket& socket) { co_await testing::read_text(socket); }

// Reads the hello (and with `subscribe`, accepts it and reads the
// subscription), answers with `frame`, then keeps the pipe open.
std::function<asio::awaitable<void>(TestEngine&, PipeSocket&)> answer_with(std::string frame, bool subscribe = false) {
    return [frame, subscribe](TestEngine& e, PipeSocket& s) -> asio::awaitable<void> {
        if (subscribe) co_await e.accept_hello(s);
        co_await e.receive(s);
        co_await asio::async_write(s, asio::buffer(frame), asio::use_awaitable);
        co_await hold_open(s);
    };
}

std::string framed(std::string_view body) { return *encode_frame(body, engine_frame_limit); }

INSTANTIATE_TEST_SUITE_P(
    Engines, OpenFailures,
    ::testing::Values(
        FailureCase{"event_before_answer", answer_with(framed(R"({"event":"state","seq":1})")), false,
                    "contract violation: the handshake answer does not correlate with the request"},
        FailureCase{"closed_after_reading_hello",
                    [](TestEngine& e, PipeSocket& s) -> asio::awaitable<void> {
                        co_await e.receive(s);
                        s.close();
                    },
                    false, "the service closed the connection without answering hello (closed on a frame boundary …"},
        FailureCase{"ok_as_string", answer_with(framed(R"({"id":"1","ok":"true"})")), false,
                    "the service refused hello with unknown: no usable contract version"},
        FailureCase{"update_required",
                    answer_with(framed(R"({"id":"1","ok":false,"error":{"code":"E_UPDATE_REQUIRED"}})")), false,
                    "this build has been withdrawn (E_UPDATE_REQUIRED on 'hello'); update to reconnect"},
        FailureCase{"no_answer",
                    [](TestEngine& e, PipeSocket& s) -> asio::awaitable<void> {
                        co_await e.receive(s);
                        co_await hold_open(s);
                    },
                    false, "the service did not answer 'hello' within 30ms"},
        FailureCase{"not_json", answer_with(framed("hello?")), false,
                    "contract violation: frame payload is not JSON: …"},
        FailureCase{"oversize_answer", answer_with(std::string("\x7f\0\0\0", 4)), false,
                    "incoming frame announces 2130706432 bytes, above the 1048576 byte limit"},
        FailureCase{"subscribe_without_seq", answer_with(framed(R"({"id":"2","ok":true})"), true), true,
                    "contract violation: subscribe answer carries no seq"},
        FailureCase{"subscribe_refused_update_required",
                    answer_with(framed(R"({"id":"2","ok":false,"error":{"code":"E_UPDATE_REQUIRED"}})"), true), true,
                    "this build has been withdrawn (E_UPDATE_REQUIRED on 'subscribe'); update to reconnect"},
        FailureCase{"subscribe_dropped",
                    [](TestEngine& e, PipeSocket& s) -> asio::awaitable<void> {
                        co_await e.accept_hello(s);
                        co_await e.receive(s);
                        s.close();
                    },
                    true, "the service link dropped before the answer to 'subscribe' arrived"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenConnection, UntrustedOwnerIsRefusedBeforeAnythingIsWritten) {
    Attempt attempt(
        [](TestEngine& engine, PipeSocket& socket, int) -> asio::awaitable<void> { co_await engine.receive(socket); });
    auto opened = attempt.open([](std::uint32_t) { return false; });
    EXPECT_EQ(failure_text(opened), "the service pipe is owned by " + platform::owner_sid_text(::getuid()) +
                                        ", not LocalSystem (S-1-5-18); refusing to talk to it");
    while (attempt.engine.received.empty()) attempt.io.run_one();
    EXPECT_EQ(attempt.engine.received, (std::vector<std::string>{""})) << "the engine saw only the close";
}

TEST(OpenPipe, RetriesNotFoundWithinTheWindowThenGivesUp) {
    asio::io_context io;
    testing::SocketPath socket;
    ClientConfig config = default_client_config();
    config.pipe_path = socket.path;
    config.connect_window = 40ms;
    config.connect_retry_pause = 5ms;
    auto pipe = testing::run(io, open_pipe(io.get_executor(), config, platform::is_trusted_pipe_owner));
    ASSERT_FALSE(pipe);
    auto* nothing = std::get_if<NothingAccepted>(&pipe.error());
    ASSERT_NE(nothing, nullptr) << pipe_error_display(pipe.error());
    EXPECT_GE(nothing->waited, 40ms);
    EXPECT_GE(nothing->attempts, 3u);
    EXPECT_EQ(nothing->error.windows_code, 2u);
    EXPECT_TRUE(pipe_error_display(pipe.error()).starts_with("nothing accepted at " + socket.path + " within "));
}

TEST(OpenPipe, SocketAppearingWithinTheWindowIsTaken) {
    asio::io_context io;
    testing::SocketPath socket;
    ClientConfig config = default_client_config();
    config.pipe_path = socket.path;
    config.connect_window = 5s;
    config.connect_retry_pause = 5ms;
    std::optional<asio::local::stream_protocol::acceptor> late;
    asio::steady_timer timer(io, 30ms);
    timer.async_wait([&](std::error_code) { late.emplace(io, asio::local::stream_protocol::endpoint(socket.path)); });
    auto pipe = testing::run(io, open_pipe(io.get_executor(), config, platform::is_trusted_pipe_owner));
    EXPECT_TRUE(pipe) << pipe_error_display(pipe.error());
}

TEST(OpenPipe, OtherFailuresEndTheAttemptAtOnce) {
    asio::io_context io;
    ClientConfig config = default_client_config();
    config.pipe_path = "/proc/self/status/not-a-folder";
    config.connect_window = 5s;
    auto pipe = testing::run(io, open_pipe(io.get_executor(), config, platform::is_trusted_pipe_owner));
    ASSERT_FALSE(pipe);
    EXPECT_TRUE(std::holds_alternative<OpenFailed>(pipe.error())) << pipe_error_display(pipe.error());
    EXPECT_TRUE(pipe_error_display(pipe.error()).starts_with("could not open /proc/self/status/not-a-folder: "));
}

TEST(PipePath, WindowsNameMapsIntoThePipeFolder) {
    ::setenv("ORTAVO_PIPE_DIR", "/tmp/x", 1);
    EXPECT_EQ(platform::pipe_socket_path(R"(\\.\pipe\OrtaVo.Control.v1)"), "/tmp/x/OrtaVo.Control.v1");
    ::setenv("ORTAVO_PIPE_DIR", "", 1);
    EXPECT_EQ(platform::pipe_socket_path(R"(\\.\pipe\OrtaVo.Control.v1)"), "/run/ortavo/OrtaVo.Control.v1");
    ::unsetenv("ORTAVO_PIPE_DIR");
    EXPECT_EQ(platform::pipe_socket_path(R"(\\.\pipe\OrtaVo.Control.v1)"), "/run/ortavo/OrtaVo.Control.v1");
    EXPECT_EQ(platform::pipe_socket_path("/tmp/own.sock"), "/tmp/own.sock");
}

}  // namespace
}  // namespace ortavo::ipc
