// The pipe client against the dev engine over real sockets: a fresh socket
// folder, engine and client runtime per test, short durations everywhere.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ortavo-ipc/client.hpp"
#include "tests/support/live.hpp"
#include "tests/support/scratch.hpp"
#include "tools/dev-engine/client_runtime.hpp"
#include "tools/dev-engine/server.hpp"

namespace ortavo::ipc {
namespace {

namespace engine = ortavo::dev_engine;
using namespace std::chrono_literals;
using engine::Json;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;

using Answer = std::expected<json::Value, ClientError>;

// One line per client event, so that whole sequences read as tables.
std::string describe(const ClientEvent& event) {
  struct {
    std::string operator()(const client_event::State& e) {
      return "State(" + std::string(link_state_display(e.state)) + ")";
    }
    std::string operator()(const client_event::Hello& e) {
      return "Hello(v" + std::to_string(e.hello.contract_version) + ")";
    }
    std::string operator()(const client_event::Subscribed& e) { return "Subscribed(" + std::to_string(e.seq) + ")"; }
    std::string operator()(const client_event::SubscribeFailed& e) { return "SubscribeFailed(" + e.text + ")"; }
    std::string operator()(const client_event::Event& e) {
      return "Event(" + e.event.name + "," + std::to_string(e.event.seq) + ")";
    }
    std::string operator()(const client_event::Reconnecting& e) {
      return "Reconnecting(" + std::to_string(e.attempt) + "," + e.reason + ")";
    }
  } visitor;
  return std::visit(visitor, event);
}

class ClientTest : public ::testing::Test {
 protected:
  ClientTest() {
    config_ = test_support::fast_client_config(dir_.path(), 7);
    config_.connect_window = 300ms;
    config_.request_timeout = 2s;
  }

  engine::DevEngine& start_engine(engine::Script script = {}) {
    auto started = engine::DevEngine::start({dir_.path(), std::move(script)});
    if (!started) ADD_FAILURE() << started.error().text();
    engine_ = std::move(*started);
    return *engine_;
  }

  engine::DevEngine& start_engine(engine::ConnectionScript connection) {
    return start_engine(engine::Script{{std::move(connection)}});
  }

  void start_client(std::size_t owner_capacity = 512) { runtime_.start_client(config_, owner_capacity); }

  // The next client event, or nothing after 5 s (a failure).
  std::optional<ClientEvent> next() {
    auto event = runtime_.next_event(5s);
    if (!event) ADD_FAILURE() << "no client event within 5s";
    return event;
  }

  std::vector<std::string> next_described(std::size_t count) {
    std::vector<std::string> out;
    while (out.size() < count) {
      auto event = next();
      if (!event) break;
      out.push_back(describe(*event));
    }
    return out;
  }

  // Skips events up to and including the first that `describe`s as `wanted`.
  bool skip_until(const std::string& wanted) {
    for (int i = 0; i < 10000; ++i) {
      auto event = next();
      if (!event) return false;
      if (describe(*event) == wanted) return true;
    }
    return false;
  }

  std::future<Answer> request_async(std::string op, json::Value params = json::Value::object()) {
    return runtime_.request(std::move(op), std::move(params));
  }

  Answer request(std::string op, json::Value params = json::Value::object()) {
    auto answer = request_async(std::move(op), std::move(params));
    if (answer.wait_for(5s) != std::future_status::ready) {
      ADD_FAILURE() << "no answer within 5s";
      return std::unexpected(ClientError(Dropped{"the test gave up"}));
    }
    return answer.get();
  }

  static std::string error_text(const Answer& answer) {
    return answer ? "an answer: " + json::write(*answer) : client_error_display(answer.error());
  }

  test_support::ScratchFolder dir_;
  ClientConfig config_;
  engine::ClientRuntime runtime_;
  std::unique_ptr<engine::DevEngine> engine_;  // stopped before the runtime
};

// What a new user does first: the engine in its default mode, a client that
// says hello, subscribes and receives the first event.
TEST_F(ClientTest, DefaultEngineGivesHelloSubscriptionAndFirstEvent) {
  start_engine();
  start_client();
  EXPECT_EQ(describe(*next()), "State(Connecting)");
  auto hello = next();
  ASSERT_TRUE(hello && std::holds_alternative<client_event::Hello>(*hello));
  const HelloAnswer& answer = std::get<client_event::Hello>(*hello).hello;
  EXPECT_EQ(answer.contract_version, 1u);
  EXPECT_EQ(answer.role.kind, ServiceRole::Kind::User);
  EXPECT_EQ(json::write(answer.snapshot), R"({"seq":0,"tunnel":{"state":"disconnected"}})");
  EXPECT_EQ(describe(*next()), "Subscribed(1)");
  auto first = next();
  ASSERT_TRUE(first && std::holds_alternative<client_event::Event>(*first));
  const ServiceEvent& state = std::get<client_event::Event>(*first).event;
  EXPECT_EQ(state.name, "state");
  ASSERT_NE(event_payload(state), nullptr);
  EXPECT_EQ(json::write(*event_payload(state)), R"({"state":"disconnected"})");
  EXPECT_EQ(runtime_.client().link_state(), LinkState::Ready);

  EXPECT_EQ(error_text(request("locations.list")), "the service does not support 'locations.list' (E_UNKNOWN_OP)");
}

TEST_F(ClientTest, WritesHelloSubscriptionAndEnvelopesByteForByte) {
  engine::ConnectionScript connection;
  connection.steps = {engine::AwaitRequest{"hello", "hello"},
                      engine::Reply{"hello", engine::hello_accepted(Json{{"seq", 9}}, 2, "admin")},
                      engine::AwaitRequest{"subscribe", "subscribe"},
                      engine::Reply{"subscribe", engine::subscribed(10)}};
  connection.rules = {engine::Rule{"echo", engine::accepted(Json{{"z", 1}, {"a", 2}}), {}}};
  auto& engine = start_engine(connection);
  start_client();
  ASSERT_TRUE(skip_until("Hello(v2)"));
  EXPECT_EQ(describe(*next()), "Subscribed(10)");

  auto answer = request("echo", json::Value{{"b", 1}, {"a", {{"z", 1}, {"y", 2}}}});
  ASSERT_TRUE(answer) << error_text(answer);
  EXPECT_EQ(json::write(*answer), R"({"a":2,"id":"3","ok":true,"z":1})");

  ASSERT_TRUE(engine.wait_for_frames(3));
  auto frames = engine.frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].body, R"({"version":1,"id":"1","op":"hello","minVersion":1,"maxVersion":1,)"
                            R"("client":{"kind":"ui","name":"OrtaVo Desktop","version":"1.5.0"}})");
  EXPECT_EQ(frames[1].body, R"({"version":2,"id":"2","op":"subscribe"})");
  EXPECT_EQ(frames[2].body, R"({"version":2,"id":"3","op":"echo","a":{"y":2,"z":1},"b":1})");
}

// One failed connection attempt per case: the events the client reports, up
// to its first reconnection.
struct AttemptCase {
  const char* name;
  std::vector<engine::Step> steps;
  std::vector<std::string> events;  // after State(Connecting); the last one may be cut short
  std::chrono::nanoseconds hello_wait = 2s;
};

std::vector<engine::Step> hello_then(std::vector<engine::Step> then) {
  std::vector<engine::Step> steps{engine::AwaitRequest{"hello", "hello"}};
  steps.insert(steps.end(), then.begin(), then.end());
  return steps;
}

std::vector<engine::Step> subscription_then(std::vector<engine::Step> then) {
  return hello_then([&] {
    std::vector<engine::Step> steps{engine::Reply{"hello", engine::hello_accepted()},
                                    engine::AwaitRequest{"subscribe", "subscribe"}};
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
  }());
}

engine::Reply hello_reply(Json body) { return engine::Reply{"hello", std::move(body)}; }

Json accepted_without(const char* member) {
  Json body = engine::hello_accepted();
  body.erase(member);
  return body;
}

Json accepted_with(const char* member, Json value) {
  Json body = engine::hello_accepted();
  body[member] = std::move(value);
  return body;
}

const std::string update_required = "this build has been withdrawn (E_UPDATE_REQUIRED on 'hello'); update to reconnect";
const std::string uncorrelated = "contract violation: the handshake answer does not correlate with the request";

const AttemptCase attempt_cases[] = {
    {"RefusedForUpdate",
     hello_then({hello_reply(engine::refusal("E_UPDATE_REQUIRED"))}),
     {"State(Incompatible)", "Reconnecting(0," + update_required + ")"}},
    {"RefusedWithEmptyCode",
     hello_then({hello_reply(engine::refusal(""))}),
     {"State(Incompatible)", "Reconnecting(0,the service refused hello with : no usable contract version)"}},
    {"OkAsTextIsARefusal",
     hello_then({hello_reply(Json{{"ok", "true"}})}),
     {"State(Incompatible)", "Reconnecting(0,the service refused hello with unknown: no usable contract version)"}},
    {"WrongIdentifier",
     hello_then({engine::Send{accepted_with("id", "7")}}),
     {"State(Disconnected)", "Reconnecting(0," + uncorrelated + ")"}},
    {"EventBeforeAnswer",
     hello_then({engine::Send{engine::event("state", 1)}, hello_reply(engine::hello_accepted())}),
     {"State(Disconnected)", "Reconnecting(0," + uncorrelated + ")"}},
    {"VersionTooLarge",
     hello_then({hello_reply(accepted_with("version", 4294967296))}),
     {"State(Disconnected)", "Reconnecting(0,contract violation: hello answer carries no version)"}},
    {"NoRole",
     hello_then({hello_reply(accepted_without("role"))}),
     {"State(Disconnected)", "Reconnecting(0,contract violation: hello answer carries no role)"}},
    {"ServiceVersionNotText",
     hello_then({hello_reply(accepted_with("service", Json{{"version", 3}}))}),
     {"State(Disconnected)", "Reconnecting(0,contract violation: hello answer carries no service version)"}},
    {"NoSnapshot",
     hello_then({hello_reply(accepted_without("snapshot"))}),
     {"State(Disconnected)", "Reconnecting(0,contract violation: hello answer carries no snapshot)"}},
    {"AnswerNotJson",
     hello_then({engine::SendText{"{\"id\":"}}),
     {"State(Disconnected)", "Reconnecting(0,contract violation: frame payload is not JSON: "}},
    {"AnswerNotAnObject",
     hello_then({engine::Send{Json::array({1, 2})}}),
     {"State(Disconnected)", "Reconnecting(0,contract violation: frame payload is not a JSON object)"}},
    {"ClosedAfterReadingHello",
     hello_then({engine::Close{}}),
     {"State(Disconnected)",
      "Reconnecting(0,the service closed the connection without answering hello (closed on a frame boundary "}},
    {"OversizedAnswer",
     hello_then({engine::SendBytes{std::string("\x00\x10\x00\x01", 4)}, engine::Hold{}}),
     {"State(Disconnected)", "Reconnecting(0,incoming frame announces 1048577 bytes, above the 1048576 byte limit)"}},
    {"EmptyAnswer",
     hello_then({engine::SendBytes{std::string(4, '\0')}, engine::Hold{}}),
     {"State(Disconnected)", "Reconnecting(0,incoming frame is empty)"}},
    {"CutInsideThePrefix",
     hello_then({engine::SendBytes{std::string(2, '\0')}, engine::Close{}}),
     {"State(Disconnected)", "Reconnecting(0,stream ended inside a frame length prefix)"}},
    {"CutInsideTheBody",
     hello_then({engine::SendBytes{std::string("\x00\x00\x00\x10{", 5)}, engine::Close{}}),
     {"State(Disconnected)", "Reconnecting(0,stream ended inside a frame body)"}},
    {"NeverAnswered",
     hello_then({engine::Hold{}}),
     {"State(Disconnected)", "Reconnecting(0,the service did not answer 'hello' within 150ms)"},
     150ms},
    {"SubscriptionWithoutSeq",
     subscription_then({engine::Reply{"subscribe", engine::accepted()}}),
     {"SubscribeFailed(contract violation: subscribe answer carries no seq)", "State(Disconnected)",
      "Reconnecting(0,contract violation: subscribe answer carries no seq)"}},
    {"SubscriptionNeedsUpdate",
     subscription_then({engine::Reply{"subscribe", engine::refusal("E_UPDATE_REQUIRED")}}),
     {"SubscribeFailed(this build has been withdrawn (E_UPDATE_REQUIRED on 'subscribe'); update to reconnect)",
      "State(Disconnected)"}},
    {"SubscriptionDropped",
     subscription_then({engine::Close{}}),
     {"SubscribeFailed(the service link dropped before the answer to 'subscribe' arrived)", "State(Disconnected)"}},
};

void PrintTo(const AttemptCase& c, std::ostream* out) { *out << c.name; }

class AttemptTest : public ClientTest, public ::testing::WithParamInterface<AttemptCase> {};

TEST_P(AttemptTest, ReportsTheFailureAndReconnects) {
  const AttemptCase& c = GetParam();
  engine::ConnectionScript connection;
  connection.steps = c.steps;
  start_engine(connection);
  config_.request_timeout = c.hello_wait;
  start_client();
  EXPECT_EQ(describe(*next()), "State(Connecting)");
  auto seen = next_described(c.events.size());
  ASSERT_EQ(seen.size(), c.events.size());
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_EQ(seen[i], c.events[i]);
  EXPECT_THAT(seen.back(), StartsWith(c.events.back()));
  EXPECT_NE(runtime_.client().link_state(), LinkState::Ready);
}

INSTANTIATE_TEST_SUITE_P(Cases, AttemptTest, ::testing::ValuesIn(attempt_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientTest, IncompatibleSticksAcrossRefusalsUntilAHelloIsAccepted) {
  engine::ConnectionScript refuse{hello_then({hello_reply(engine::refusal("E_UPDATE_REQUIRED")), engine::Hold{}})};
  engine::ConnectionScript accept{engine::handshake()};
  start_engine(engine::Script{{refuse, refuse, accept}});
  start_client();
  auto seen = next_described(7);
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_THAT(seen, ElementsAre("State(Connecting)", "State(Incompatible)", StartsWith("Reconnecting(0,"),
                                "State(Incompatible)", StartsWith("Reconnecting(1,"), "Hello(v1)", "Subscribed(0)"));
  EXPECT_EQ(runtime_.client().link_state(), LinkState::Ready);
}

TEST_F(ClientTest, RelaysEventsFromBeforeAndAfterTheSubscriptionInOrder) {
  engine::ConnectionScript connection{subscription_then({
      engine::Send{engine::event("early", 4, Json{{"at", "2026-01-01T00:00:00Z"}, {"resync", true}})},
      engine::Reply{"subscribe", engine::subscribed(5)},
      engine::Send{Json{{"event", "traffic"}, {"seq", 5}, {"id", "3"}}},
      engine::Send{Json{{"seq", 6}, {"event", "odd"}, {"resync", "yes"}, {"at", 7}}},
  })};
  start_engine(connection);
  start_client();
  ASSERT_TRUE(skip_until("Subscribed(5)"));

  std::vector<ServiceEvent> events;
  for (int i = 0; i < 3; ++i) {
    auto event = next();
    ASSERT_TRUE(event && std::holds_alternative<client_event::Event>(*event));
    events.push_back(std::get<client_event::Event>(*event).event);
  }
  EXPECT_EQ(events[0].name, "early");
  EXPECT_EQ(events[0].at, "2026-01-01T00:00:00Z");
  EXPECT_EQ(events[0].resync, true);
  EXPECT_EQ(events[1].name, "traffic");  // an "id" does not make an event an answer
  EXPECT_EQ(json::write(events[1].object), R"({"event":"traffic","id":"3","seq":5})");
  EXPECT_EQ(events[2].seq, 6u);
  EXPECT_FALSE(events[2].at);
  EXPECT_FALSE(events[2].resync);
}

TEST_F(ClientTest, MatchesAnswersInAnyOrderAndTimesOutTheUnanswered) {
  engine::ConnectionScript connection{engine::handshake()};
  connection.steps.insert(connection.steps.end(),
                          {engine::AwaitRequest{"first", "a"}, engine::AwaitRequest{"second", "b"},
                           engine::Reply{"b", engine::accepted(Json{{"which", "b"}})},
                           engine::Reply{"a", engine::accepted(Json{{"which", "a"}})}});
  connection.rules = {engine::Rule{"late", engine::accepted(), 400ms}, engine::Rule{"mute", std::nullopt, {}},
                      engine::Rule{"ping", engine::accepted(), {}}};
  start_engine(connection);
  config_.request_timeout = 150ms;
  config_.deadline_slack = 50ms;
  start_client();
  ASSERT_TRUE(skip_until("Subscribed(0)"));

  auto first = request_async("first");
  auto second = request_async("second");
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a && b) << error_text(a) << " / " << error_text(b);
  EXPECT_EQ(a->value("which", ""), "a");
  EXPECT_EQ(b->value("which", ""), "b");

  // Unlisted operations wait the fallback plus the slack.
  EXPECT_EQ(error_text(request("mute")), "the service did not answer 'mute' within 200ms");
  EXPECT_EQ(error_text(request("late")), "the service did not answer 'late' within 200ms");
  // The late answer finds nobody waiting; the connection carries on.
  auto after = request("ping");
  EXPECT_TRUE(after) << error_text(after);
  EXPECT_EQ(runtime_.client().link_state(), LinkState::Ready);
}

TEST_F(ClientTest, EngineErrorsBecomeTypedErrorsWithTheirDetails) {
  struct Case {
    const char* op;
    Json error;
    std::string text;
    std::optional<std::string> reason;
    std::optional<std::int64_t> minimum_bytes;
    std::optional<std::int64_t> retry_after_ms;
    std::optional<std::string> update_detail;
  };
  const Case cases[] = {
      {"devices.list",
       Json{{"code", "E_INTERNAL"},
            {"message", "disk on fire"},
            {"reason", "quota"},
            {"minimumBytes", 1024},
            {"retryAfterMs", -1}},
       "the service rejected 'devices.list' with E_INTERNAL", "quota", 1024, -1, std::nullopt},
      {"proxy.check",
       Json{{"code", "E_X"}, {"reason", 5}, {"minimumBytes", 1.5}, {"retryAfterMs", 18446744073709551615u}},
       "the service rejected 'proxy.check' with E_X", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"update.check", Json{{"code", "E_UNAVAILABLE"}, {"message", "update_check_failed"}},
       "the service rejected 'update.check' with E_UNAVAILABLE", std::nullopt, std::nullopt, std::nullopt,
       "update_check_failed"},
      {"update.apply", Json{{"code", "E_UNAVAILABLE"}, {"message", "disk full"}},
       "the service rejected 'update.apply' with E_UNAVAILABLE", std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
      {"status", Json("broken"), "the service rejected 'status' with unknown", std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
      {"start", Json{{"code", "E_UNKNOWN_OP"}}, "the service does not support 'start' (E_UNKNOWN_OP)", std::nullopt,
       std::nullopt, std::nullopt, std::nullopt},
      {"stop", Json{{"code", "E_UPDATE_REQUIRED"}},
       "this build has been withdrawn (E_UPDATE_REQUIRED on 'stop'); update to reconnect", std::nullopt, std::nullopt,
       std::nullopt, std::nullopt},
  };
  engine::ConnectionScript connection{engine::handshake()};
  for (const auto& c : cases) connection.rules.push_back({c.op, Json{{"ok", false}, {"error", c.error}}, {}});
  connection.rules.push_back({"half", Json{{"ok", "true"}}, {}});
  start_engine(connection);
  start_client();
  ASSERT_TRUE(skip_until("Subscribed(0)"));

  for (const auto& c : cases) {
    auto answer = request(c.op);
    ASSERT_FALSE(answer) << c.op;
    EXPECT_EQ(client_error_display(answer.error()), c.text);
    if (const auto* rejected = std::get_if<Rejected>(&answer.error())) {
      EXPECT_EQ(rejected->reason, c.reason) << c.op;
      EXPECT_EQ(rejected->minimum_bytes, c.minimum_bytes) << c.op;
      EXPECT_EQ(rejected->retry_after_ms, c.retry_after_ms) << c.op;
      EXPECT_EQ(rejected->update_detail, c.update_detail) << c.op;
    }
  }
  EXPECT_EQ(error_text(request("half")), "the service rejected 'half' with unknown");
}

TEST_F(ClientTest, RequestsOutsideAReadyLinkFailWithoutWriting) {
  auto& engine = start_engine(engine::ConnectionScript{hello_then({engine::Hold{}})});
  start_client();
  ASSERT_TRUE(engine.wait_for_frames(1));
  EXPECT_EQ(error_text(request("start")), "the service link is Connecting; cannot send 'start'");
  EXPECT_EQ(engine.frames().size(), 1u);
}

// The engine breaks the stream while a request waits: the request is dropped
// and the link reports why the connection ended.
TEST_F(ClientTest, ABrokenStreamDropsWaitingRequestsAndNamesTheCause) {
  struct Case {
    engine::Step breakage;
    std::string reason;
  };
  const Case cases[] = {
      {engine::Close{}, "CleanClose"},
      {engine::Send{Json{{"event", "x"}}}, R"(Failed("contract violation: event 'x' carries no seq"))"},
      {engine::Send{Json{{"event", "x"}, {"seq", -1}}}, R"(Failed("contract violation: event 'x' carries no seq"))"},
      {engine::Send{Json{{"ok", true}, {"id", 3}}}, R"(Failed("frame is neither a response nor an event"))"},
      {engine::Send{Json::array({1, 2})}, R"(Failed("contract violation: frame payload is not a JSON object"))"},
      {engine::SendBytes{std::string("\x00\x10\x00\x01", 4)},
       R"(Failed("incoming frame announces 1048577 bytes, above the 1048576 byte limit"))"},
  };
  engine::Script script;
  for (const auto& c : cases) {
    engine::ConnectionScript connection{engine::handshake()};
    connection.steps.insert(connection.steps.end(), {engine::AwaitRequest{"wait", "w"}, c.breakage, engine::Hold{}});
    script.connections.push_back(std::move(connection));
  }
  start_engine(std::move(script));
  start_client();
  for (const auto& c : cases) {
    ASSERT_TRUE(skip_until("Subscribed(0)")) << c.reason;
    EXPECT_EQ(error_text(request("wait")), "the service link dropped before the answer to 'wait' arrived");
    EXPECT_THAT(next_described(2), ElementsAre("State(Disconnected)", "Reconnecting(0," + c.reason + ")"));
  }
}

TEST_F(ClientTest, SlowOwnerHoldsBackEventsAndTheAnswersBehindThemLosingNothing) {
  constexpr std::uint64_t count = 2000;
  engine::ConnectionScript connection{engine::handshake()};
  connection.steps.push_back(engine::AwaitRequest{"ping", "p"});
  connection.steps.push_back(engine::SendEvents{"tick", 1, count, Json::object()});
  connection.steps.push_back(engine::Reply{"p", engine::accepted()});
  start_engine(connection);
  start_client(4);
  ASSERT_TRUE(skip_until("Subscribed(0)"));

  auto ping = request_async("ping");
  // Nobody reads the owner's channel: the pump stops at the full channels,
  // so the answer behind the events is not read either.
  EXPECT_EQ(ping.wait_for(200ms), std::future_status::timeout);
  for (std::uint64_t seq = 1; seq <= count; ++seq) {
    auto event = next();
    ASSERT_TRUE(event);
    ASSERT_EQ(describe(*event), "Event(tick," + std::to_string(seq) + ")");
  }
  ASSERT_EQ(ping.wait_for(5s), std::future_status::ready);
  auto answer = ping.get();
  EXPECT_TRUE(answer) << error_text(answer);
}

TEST_F(ClientTest, ReconnectsAfterTheEngineRestartsWithFreshIdentifiers) {
  start_engine();
  start_client();
  ASSERT_TRUE(skip_until("Subscribed(1)"));
  EXPECT_FALSE(request("ping"));  // refused, but written as id 3
  engine_->stop();
  EXPECT_THAT(next_described(3), ElementsAre("Event(state,1)", "State(Disconnected)", "Reconnecting(0,CleanClose)"));
  EXPECT_EQ(error_text(request("ping")).rfind("the service link is ", 0), 0u);

  // While the engine is away, attempts fail and the backoff grows.
  EXPECT_THAT(next_described(3), ElementsAre("State(Connecting)", "State(Disconnected)",
                                             StartsWith("Reconnecting(1,nothing accepted at " + config_.pipe_path)));
  auto& engine = start_engine();
  ASSERT_TRUE(skip_until("Subscribed(1)"));
  EXPECT_FALSE(request("ping"));
  ASSERT_TRUE(engine.wait_for_frames(3));
  EXPECT_EQ(engine.frames()[2].json()["id"], "3");
}

// A socket served by a process that is not the trusted owner: a forked child
// drops to nobody (65534) before it listens, so the peer credentials the
// client reads are nobody's. The child counts what the client writes and
// reports it once the client hangs up.
class ForeignListener {
 public:
  explicit ForeignListener(const std::filesystem::path& dir) : path_((dir / engine::socket_name).string()) {
    std::filesystem::permissions(dir, std::filesystem::perms::all);  // nobody creates its socket here
    int ready[2], report[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) return;
    child_ = ::fork();
    if (child_ == 0) serve(ready[1], report[1]);
    ::close(ready[1]);
    ::close(report[1]);
    char byte = 0;
    listening_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    report_ = report[0];
  }
  ~ForeignListener() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (report_ >= 0) ::close(report_);
  }
  bool listening() const { return listening_; }

  // What the client wrote on its first connection, once that has ended.
  std::optional<std::uint64_t> bytes_written() {
    std::uint64_t received = 0;
    if (::read(report_, &received, sizeof(received)) != sizeof(received)) return std::nullopt;
    return received;
  }

 private:
  // The parent has threads: only async-signal-safe calls from here on.
  [[noreturn]] void serve(int ready, int report) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.data(), std::min(path_.size(), sizeof(address.sun_path) - 1));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0) ::_exit(3);
    char byte = 1;
    if (::write(ready, &byte, 1) != 1) ::_exit(4);
    int peer = ::accept(fd, nullptr, nullptr);
    std::uint64_t received = 0;
    char buffer[256];
    for (ssize_t n; (n = ::read(peer, buffer, sizeof(buffer))) > 0;) received += static_cast<std::uint64_t>(n);
    if (::write(report, &received, sizeof(received)) != sizeof(received)) ::_exit(5);
    ::_exit(0);
  }

  std::string path_;
  pid_t child_ = -1;
  int report_ = -1;
  bool listening_ = false;
};

TEST_F(ClientTest, RefusesASocketWhoseOwnerIsNotTrustedAndWritesNothing) {
  // The listener takes another user's identity, which only root may do.
  if (::geteuid() != 0) GTEST_SKIP() << "a socket of another owner takes root to make";
  ForeignListener foreign(dir_.path());
  ASSERT_TRUE(foreign.listening());
  start_client();
  EXPECT_THAT(next_described(3),
              ElementsAre("State(Connecting)", "State(Disconnected)",
                          "Reconnecting(0,the service pipe is owned by S-1-22-1-65534, not LocalSystem (S-1-5-18); "
                          "refusing to talk to it)"));
  EXPECT_EQ(foreign.bytes_written(), 0u);
}

TEST_F(ClientTest, NothingListeningIsRetriedForTheConnectWindow) {
  start_client();
  auto seen = next_described(3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_THAT(seen[2], StartsWith("Reconnecting(0,nothing accepted at " + config_.pipe_path + " within "));
  EXPECT_THAT(seen[2], ::testing::HasSubstr("(os error 2)"));
}

}  // namespace
}  // namespace ortavo::ipc
