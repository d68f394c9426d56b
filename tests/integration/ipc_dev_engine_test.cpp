// The dev engine on its own, seen through a plain blocking socket: what it
// sends for each kind of step and rule, and how its scripts are read.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/scratch.hpp"
#include "tools/dev-engine/server.hpp"

namespace ortavo::dev_engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A blocking client that writes frames by hand and reads raw bytes with a
// timeout, so that the engine's output is seen byte for byte.
class RawClient {
 public:
  explicit RawClient(const std::filesystem::path& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~RawClient() { ::close(fd_); }

  bool connected() const { return connected_; }

  void write_frame(const std::string& body) {
    std::string frame{static_cast<char>(body.size() >> 24), static_cast<char>(body.size() >> 16),
                      static_cast<char>(body.size() >> 8), static_cast<char>(body.size())};
    frame += body;
    ASSERT_EQ(::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
  }

  // Exactly `count` bytes, or fewer when the stream ends or nothing comes
  // within the timeout.
  std::string read_bytes(std::size_t count, int timeout_ms = 5000) {
    std::string out;
    while (out.size() < count) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, timeout_ms) != 1) break;
      char buffer[65536];
      ssize_t n = ::recv(fd_, buffer, std::min(sizeof(buffer), count - out.size()), 0);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

  std::optional<std::string> read_frame() {
    std::string prefix = read_bytes(4);
    if (prefix.size() < 4) return std::nullopt;
    std::size_t length = 0;
    for (unsigned char c : prefix) length = length * 256 + c;
    std::string body = read_bytes(length);
    if (body.size() < length) return std::nullopt;
    return body;
  }

  // True when the engine closed its end and sent nothing more.
  bool sees_end() { return read_bytes(1).empty(); }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

class DevEngineTest : public ::testing::Test {
 protected:
  std::unique_ptr<DevEngine> start(Script script) {
    auto engine = DevEngine::start({dir_.path(), std::move(script)});
    EXPECT_TRUE(engine) << (engine ? "" : engine.error().text());
    return engine ? std::move(*engine) : nullptr;
  }

  test_support::ScratchFolder dir_;
};

constexpr const char* hello_frame =
    R"({"version":1,"id":"1","op":"hello","minVersion":1,"maxVersion":1,"client":{"kind":"ui","name":"t","version":"1"}})";

TEST_F(DevEngineTest, DefaultModeAnswersHandshakeSendsStateAndRefusesTheRest) {
  auto engine = start({});
  RawClient client(engine->socket_path());
  ASSERT_TRUE(client.connected());

  client.write_frame(hello_frame);
  auto hello = Json::parse(client.read_frame().value_or("null"));
  EXPECT_EQ(hello["id"], "1");
  EXPECT_EQ(hello["ok"], true);
  EXPECT_EQ(hello["version"], 1);
  EXPECT_TRUE(hello["service"]["version"].is_string());
  EXPECT_EQ(hello["snapshot"]["tunnel"]["state"], "disconnected");

  client.write_frame(R"({"version":1,"id":"2","op":"subscribe"})");
  EXPECT_EQ(client.read_frame(), R"({"id":"2","ok":true,"seq":1})");
  EXPECT_EQ(client.read_frame(), R"({"version":1,"event":"state","seq":1,"tunnel":{"state":"disconnected"}})");

  client.write_frame(R"({"version":1,"id":"3","op":"locations.list"})");
  auto refused = Json::parse(client.read_frame().value_or("null"));
  EXPECT_EQ(refused["id"], "3");
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["error"]["code"], "E_UNKNOWN_OP");

  ASSERT_TRUE(engine->wait_for_frames(3));
  auto frames = engine->frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].body, hello_frame);
  EXPECT_EQ(frames[1].op(), "subscribe");
  EXPECT_EQ(frames[2].json()["id"], "3");
}

TEST_F(DevEngineTest, EachConnectionPlaysItsEntryAndTheLastPlaysTheRest) {
  auto reply_with = [](std::string text) {
    return ConnectionScript{{AwaitRequest{"", "any"}, SendText{std::move(text)}, Hold{}}, {}, true};
  };
  auto engine = start(Script{{reply_with("first"), reply_with("second")}});
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    RawClient client(engine->socket_path());
    client.write_frame("{}");
    seen.push_back(client.read_frame().value_or("nothing"));
  }
  EXPECT_THAT(seen, ElementsAre("first", "second", "second"));
  EXPECT_TRUE(engine->wait_for_open_at_most(0));
  EXPECT_EQ(engine->connections_accepted(), 3u);
}

TEST_F(DevEngineTest, AwaitTakesItsOpAndLeavesEarlierRequestsToTheRules) {
  ConnectionScript connection;
  connection.steps = {AwaitRequest{"second", "b"}, Reply{"b", Json{{"ok", true}, {"id", "ignored"}, {"n", 2}}}};
  connection.rules = {Rule{"first", accepted(Json{{"n", 1}}), Millis(0)}};
  auto engine = start(Script{{connection}});
  RawClient client(engine->socket_path());
  client.write_frame(R"({"id":"7","op":"first"})");
  client.write_frame(R"({"id":"8","op":"second"})");
  EXPECT_EQ(client.read_frame(), R"({"id":"8","ok":true,"n":2})");
  EXPECT_EQ(client.read_frame(), R"({"id":"7","ok":true,"n":1})");
}

TEST_F(DevEngineTest, RulesDelayWithoutHoldingOthersAndNeverAnswerWhenTold) {
  ConnectionScript connection;
  connection.rules = {Rule{"slow", accepted(), Millis(100)}, Rule{"fast", accepted(), Millis(0)},
                      Rule{"mute", std::nullopt, Millis(0)}, Rule{"wrong", Json{{"id", "99"}, {"ok", true}}}};
  connection.refuse_unknown = false;
  auto engine = start(Script{{connection}});
  RawClient client(engine->socket_path());
  for (auto [id, op] : {std::pair{"1", "slow"}, {"2", "mute"}, {"3", "unlisted"}, {"4", "wrong"}, {"5", "fast"}})
    client.write_frame(std::string(R"({"id":")") + id + R"(","op":")" + op + R"("})");
  EXPECT_EQ(client.read_frame(), R"({"id":"99","ok":true})");
  EXPECT_EQ(client.read_frame(), R"({"id":"5","ok":true})");
  EXPECT_EQ(client.read_frame(), R"({"id":"1","ok":true})");
}

TEST_F(DevEngineTest, SendsEventsTextsAndRawBytesAsScripted) {
  ConnectionScript connection;
  connection.steps = {SendEvents{"traffic", 41, 2, Json{{"up", 1}}},
                      SendEvents{"bare", 0, 1, Json::object()},
                      Send{Json::array({1, 2})},
                      SendText{""},
                      SendBytes{std::string("\x00\x10", 2)},
                      Close{}};
  auto engine = start(Script{{connection}});
  RawClient client(engine->socket_path());
  EXPECT_EQ(client.read_frame(), R"({"version":1,"event":"traffic","seq":41,"up":1})");
  EXPECT_EQ(client.read_frame(), R"({"version":1,"event":"traffic","seq":42,"up":1})");
  EXPECT_EQ(client.read_frame(), R"({"version":1,"event":"bare","seq":0})");
  EXPECT_EQ(client.read_frame(), "[1,2]");
  EXPECT_EQ(client.read_bytes(6), std::string("\x00\x00\x00\x00\x00\x10", 6));
  EXPECT_TRUE(client.sees_end());
}

TEST_F(DevEngineTest, EventBurstWaitsForTheReaderAndLosesNothing) {
  constexpr std::uint64_t count = 20000;  // megabytes: far beyond the socket's buffers
  auto engine = start(Script{{ConnectionScript{{SendEvents{"tick", 1, count, Json{{"pad", std::string(64, 'x')}}}}}}});
  RawClient client(engine->socket_path());
  for (std::uint64_t seq = 1; seq <= count; ++seq) {
    auto frame = client.read_frame();
    ASSERT_TRUE(frame);
    ASSERT_EQ(Json::parse(*frame)["seq"], seq);
  }
}

TEST_F(DevEngineTest, StopEndsConnectionsAndRestartServesTheSameFolder) {
  auto engine = start(Script{{ConnectionScript{{Hold{}}}}});
  RawClient client(engine->socket_path());
  ASSERT_TRUE(engine->wait_for_connections(1));
  engine->stop();
  EXPECT_TRUE(client.sees_end());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / socket_name));

  auto again = start({});
  RawClient next(again->socket_path());
  next.write_frame(hello_frame);
  EXPECT_THAT(next.read_frame().value_or(""), HasSubstr(R"("ok":true)"));
}

TEST(DevEngineScript, ReadsEveryActionAndRule) {
  auto script = parse_script(R"({"connections": [{
        "steps": [
          {"do": "handshake", "snapshot": {"seq": 4}, "seq": 5},
          {"do": "await", "op": "start", "as": "s"},
          {"do": "await"},
          {"do": "reply", "to": "s", "body": {"ok": false}},
          {"do": "send", "body": [1]},
          {"do": "send_text", "text": "not json"},
          {"do": "send_bytes", "hex": "00 0A ff"},
          {"do": "events", "name": "tick", "count": 3},
          {"do": "sleep", "ms": 20},
          {"do": "close"},
          {"do": "hold"}],
        "rules": [{"op": "ping", "answer": {"ok": true}, "delay_ms": 7}, {"op": "x", "never": true}],
        "refuse_unknown": false}, {}]})");
  ASSERT_TRUE(script) << script.error();
  ASSERT_EQ(script->connections.size(), 2u);
  const auto& steps = script->connections[0].steps;
  ASSERT_EQ(steps.size(), 14u);  // the handshake stands for four
  EXPECT_EQ(std::get<Reply>(steps[1]).body["snapshot"]["seq"], 4);
  EXPECT_EQ(std::get<Reply>(steps[3]).body["seq"], 5);
  EXPECT_EQ(std::get<AwaitRequest>(steps[4]).label, "s");
  EXPECT_EQ(std::get<AwaitRequest>(steps[5]).op, "");
  EXPECT_EQ(std::get<SendBytes>(steps[9]).bytes, std::string("\x00\x0a\xff", 3));
  EXPECT_EQ(std::get<SendEvents>(steps[10]).count, 3u);
  EXPECT_EQ(std::get<SendEvents>(steps[10]).first_seq, 1u);
  EXPECT_EQ(std::get<Sleep>(steps[11]).duration, Millis(20));
  EXPECT_TRUE(std::holds_alternative<Hold>(steps[13]));
  const auto& rules = script->connections[0].rules;
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].delay, Millis(7));
  EXPECT_FALSE(rules[1].answer);
  EXPECT_FALSE(script->connections[0].refuse_unknown);
  EXPECT_TRUE(script->connections[1].refuse_unknown);
}

TEST(DevEngineScript, RefusesMalformedScriptsNamingThePlace) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"[1", "the script is not JSON"},
      {R"({"connections": []})", "needs \"connections\""},
      {R"({"connections": [{"steps": [{"do": "dance"}]}]})", "connection 1 step 1: unknown action \"dance\""},
      {R"({"connections": [{}, {"steps": [{"op": "x"}]}]})", "connection 2 step 1: \"do\" is missing"},
      {R"({"connections": [{"steps": [{"do": "reply", "to": "a", "body": 3}]}]})", "\"body\" must be an object"},
      {R"({"connections": [{"steps": [{"do": "send_bytes", "hex": "abc"}]}]})", "odd number of digits"},
      {R"({"connections": [{"steps": [{"do": "send_bytes", "hex": "zz"}]}]})", "not a hex digit"},
      {R"({"connections": [{"steps": [{"do": "events", "name": "e", "count": -1}]}]})",
       "\"count\" must be a non-negative integer"},
      {R"({"connections": [{"rules": [{"op": "ping"}]}]})", "connection 1 rule 1: \"answer\" is missing"},
      {R"({"connections": [{"refuse_unknown": "yes"}]})", "\"refuse_unknown\" must be true or false"},
  };
  for (const auto& c : cases) {
    auto script = parse_script(c.text);
    ASSERT_FALSE(script) << c.text;
    EXPECT_THAT(script.error(), HasSubstr(c.error)) << c.text;
  }
}

}  // namespace
}  // namespace ortavo::dev_engine
