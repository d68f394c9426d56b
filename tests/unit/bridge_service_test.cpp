// The generic service call and the commands that carry secrets, invoked
// through the fake shell and carried over a real socket to an in-process dev
// engine.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "common/wipe.hpp"
#include "ipc/bridge.hpp"
#include "ipc/secrets.hpp"
#include "ipc/service_call.hpp"
#include "shell/fake_shell.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/io_threads.hpp"
#include "tests/support/live.hpp"
#include "tests/support/live_bridge.hpp"
#include "tests/support/scratch.hpp"
#include "tools/dev-engine/server.hpp"

namespace {

namespace engine = ortavo::dev_engine;
namespace client = ortavo::ipc;
namespace json = ortavo::json;
namespace shell = ortavo::shell;
using namespace std::chrono_literals;
using ortavo_app::ipc::ServiceBridge;
using test_support::eventually;

// The command error of each client failure, written as the interface sees it.
TEST(ClientErrorMapping, EveryFailureBecomesItsCommandError) {
  client::Rejected detailed{"update.check", "E_UNAVAILABLE", "busy", -1, 60000, "update_check_failed"};
  client::Rejected bare{"devices.list", "E_UNAVAILABLE", std::nullopt, std::nullopt, 60000, std::nullopt};
  const std::vector<std::pair<client::ClientError, std::string>> cases = {
      {client::Pipe{client::OpenFailed{"/x", {}}}, R"({"code":"E_LINK_FAILED","message":"link.pipe")"},
      {client::HelloUnanswered{"gone"}, R"({"code":"E_PEER_REJECTED","message":"link.peer_rejected")"},
      {client::Contract{"bad"}, R"({"code":"E_CONTRACT","message":"link.protocol")"},
      {client::Frame{client::IncomingEmpty{}}, R"({"code":"E_FRAME","message":"link.frame")"},
      {client::HelloRefused{"E_TOO_OLD"}, R"({"code":"E_TOO_OLD","message":"link.incompatible")"},
      {client::UnknownOp{"x.y"}, R"({"code":"E_UNKNOWN_OP","message":"op.unsupported:x.y","unsupported":true)"},
      {client::UpdateRequired{"start"}, R"({"code":"E_UPDATE_REQUIRED","message":"build.withdrawn")"},
      {detailed,
       R"({"code":"E_UNAVAILABLE","message":"update_check_failed","minimumBytes":-1,"reason":"busy","retryAfterMs":60000)"},
      {bare, R"({"code":"E_UNAVAILABLE","message":"op.rejected","retryAfterMs":60000)"},
      {client::Timeout{"stop", 15s}, R"({"code":"E_TIMEOUT","message":"op.timeout")"},
      {client::LinkDown{client::LinkState::Connecting, "x"},
       R"({"code":"E_SERVICE_UNAVAILABLE","message":"link.connecting")"},
      {client::LinkDown{client::LinkState::Incompatible, "x"},
       R"({"code":"E_SERVICE_UNAVAILABLE","message":"link.incompatible")"},
      {client::LinkDown{client::LinkState::Disconnected, "x", true},
       R"({"code":"E_SERVICE_UNTRUSTED","message":"link.untrusted_owner")"},
      {client::Dropped{"start"}, R"({"code":"E_LINK_DROPPED","message":"op.dropped")"},
      {client::ReservedParam{"start", "id"}, R"({"code":"E_INVALID_PARAMS","message":"params.shape")"},
  };
  for (const auto& [error, expected_head] : cases) {
    auto written =
        json::write(ortavo_app::ipc::command_error_to_json(ortavo_app::ipc::command_error_from_client(error)));
    const bool unsupported = expected_head.find("\"unsupported\"") != std::string::npos;
    const bool update = std::get_if<client::UpdateRequired>(&error) != nullptr;
    std::string expected = expected_head;
    if (!unsupported) expected += R"(,"unsupported":false)";
    expected += update ? R"(,"updateRequired":true})" : R"(,"updateRequired":false})";
    EXPECT_EQ(written, expected) << client::client_error_display(error);
  }
}

// One dev engine, one client with short durations, the bridge registered on a
// fake application with the windows "main", "tray-panel" and a support window.
class BridgeService : public ::testing::Test {
 protected:
  BridgeService() {
    shell::AppBuilder builder;
    builder.command_handler = [this](shell::Invocation& invocation) { return dispatch(invocation); };
    app_ = shell::FakeApplication::create({}, std::move(builder));
    for (const char* label : {"main", "tray-panel", support_label})
      EXPECT_TRUE(app_->build_window(shell::WindowConfig{.label = label}));
  }

  ~BridgeService() override {
    bridge_.reset();
    app_.reset();
    if (engine_) engine_->stop();
    threads_.stop();
  }

  bool dispatch(shell::Invocation& invocation) {
    if (invocation.command() == "ipc_call") {
      asio::co_spawn(*executor_, ortavo_app::ipc::handle_ipc_call(std::move(invocation)), asio::detached);
      return true;
    }
    if (ortavo_app::ipc::secrets::find_record(invocation.command()) == nullptr) return false;
    asio::co_spawn(*executor_, ortavo_app::ipc::secrets::handle_secret_command(std::move(invocation)), asio::detached);
    return true;
  }

  // Starts the engine and the client; waits for a ready link unless told not to.
  void start(engine::ConnectionScript connection, bool wait_ready = true) {
    auto started = engine::DevEngine::start({dir_.path(), engine::Script{{std::move(connection)}}});
    ASSERT_TRUE(started) << started.error().text();
    engine_ = std::move(*started);

    auto config = test_support::fast_client_config(dir_.path(), 7);
    config.connect_window = 300ms;
    config.request_timeout = 2s;
    auto live = test_support::start_live_bridge(
        threads_.io().get_executor(), config,
        std::make_shared<ortavo_app::system_proxy::SystemProxyManager>(std::nullopt, wake_));
    bridge_ = std::move(live.bridge);
    events_.emplace(std::move(live.events));
    app_->manage(bridge_);
    if (wait_ready) {
      ASSERT_TRUE(eventually([&] { return bridge_->link_state() == client::LinkState::Ready; }));
      handshake_frames_ = engine_->frames().size();
    }
  }

  // Invokes and waits for the one answer; "resolved <json>" or "rejected <json>".
  std::string invoke(std::string_view label, std::string command, json::Value args) {
    auto answers = app_->invoke(label, std::move(command), std::move(args));
    if (!eventually([&] { return answers->count() > 0; })) return "no answer";
    EXPECT_EQ(answers->count(), 1u);
    return describe(answers->last());
  }

  static std::string describe(const shell::Outcome& outcome) {
    if (const auto* resolved = std::get_if<shell::Resolved>(&outcome))
      return "resolved " + json::write(resolved->value);
    if (const auto* rejected = std::get_if<shell::Rejected>(&outcome))
      return "rejected " + json::write(rejected->error);
    return "bytes";
  }

  // The frames the client wrote after the handshake, as compact JSON without
  // the request identifier.
  std::vector<std::string> requests_sent() {
    std::vector<std::string> out;
    auto frames = engine_->frames();
    for (std::size_t i = handshake_frames_; i < frames.size(); ++i) {
      auto body = json::Value::parse(frames[i].body);
      body.erase("id");
      out.push_back(body.dump());
    }
    return out;
  }

  static constexpr const char* support_label = "support-0f8fad5b-d9cb-469f-a165-70867728950e";

  test_support::IoThreads threads_;
  std::optional<asio::any_io_executor> executor_{threads_.io().get_executor()};
  test_support::ScratchFolder dir_;
  std::unique_ptr<engine::DevEngine> engine_;
  std::shared_ptr<shell::FakeApplication> app_;
  std::optional<ortavo::async::Receiver<client::ClientEvent>> events_;
  std::shared_ptr<ortavo_app::system_proxy::WakeSignal> wake_ =
      std::make_shared<ortavo_app::system_proxy::WakeSignal>();
  std::shared_ptr<ServiceBridge> bridge_;
  std::size_t handshake_frames_ = 0;
};

engine::ConnectionScript answering(std::vector<engine::Rule> rules) {
  return engine::ConnectionScript{engine::handshake(), std::move(rules)};
}

TEST_F(BridgeService, GatesRefuseBeforeAnythingIsSent) {
  start(answering({{"ping", engine::accepted(), engine::Millis(0)}}));
  const std::string forbidden =
      R"(rejected {"code":"E_FORBIDDEN","message":"window.service_control_forbidden","unsupported":false,"updateRequired":false})";
  const std::string shape =
      R"(rejected {"code":"E_INVALID_PARAMS","message":"params.shape","unsupported":false,"updateRequired":false})";
  struct Case {
    const char* label;
    json::Value args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // The tray panel is refused first, whatever else is wrong.
      {"tray-panel", {{"op", "ping"}}, forbidden},
      {"tray-panel", {{"op", "auth.password"}, {"params", "x"}}, forbidden},
      {"main",
       {{"op", "auth.password"}, {"params", "x"}},
       R"(rejected {"code":"E_SECRET_OP","message":"op.secret:auth.password","unsupported":false,"updateRequired":false})"},
      {support_label,
       {{"op", "ownserver.deploy"}},
       R"(rejected {"code":"E_SECRET_OP","message":"op.secret:ownserver.deploy","unsupported":false,"updateRequired":false})"},
      {"main", {{"op", "ping"}, {"params", json::Value::array({1})}}, shape},
      {"main", {{"op", "ping"}, {"params", "x"}}, shape},
      {"main", {{"op", "ping"}, {"params", 5}}, shape},
      {"main", {{"op", "ping"}, {"params", false}}, shape},
      // Members of the envelope would be spliced in beside the client's own.
      {"main", {{"op", "ping"}, {"params", {{"id", "7"}}}}, shape},
      {"main", {{"op", "ping"}, {"params", {{"op", "stop"}}}}, shape},
      {"main", {{"op", "ping"}, {"params", {{"version", 2}}}}, shape},
      // Undecodable arguments get the shell's texts.
      {"main",
       {{"params", json::Value::object()}},
       "rejected \"invalid args `op` for command `ipc_call`: command ipc_call missing required key op\""},
  };
  for (const auto& c : cases) EXPECT_EQ(invoke(c.label, "ipc_call", c.args), c.expected) << c.args.dump();

  // The one call that passes is the only request the engine ever saw.
  EXPECT_EQ(invoke(support_label, "ipc_call", {{"op", "ping"}}), R"(resolved {"id":"3","ok":true})");
  EXPECT_EQ(requests_sent(), (std::vector<std::string>{R"({"op":"ping","version":1})"}));
}

TEST_F(BridgeService, PassesAnswersAndEngineRefusalsOn) {
  const engine::Json unavailable = {
      {"ok", false},
      {"error", {{"code", "E_UNAVAILABLE"}, {"message", "update_check_failed"}, {"retryAfterMs", 60000}}}};
  start(answering({
      {"auth.passwordX", engine::Json{{"zeta", 1}, {"ok", true}, {"alpha", {{"b", 2}, {"a", 1}}}}, engine::Millis(0)},
      {"update.check", unavailable, engine::Millis(0)},
      {"devices.list", unavailable, engine::Millis(0)},
      {"status", engine::Json{{"ok", false}, {"error", {{"message", "no code"}}}}, engine::Millis(0)},
  }));
  struct Case {
    json::Value args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // A name that merely begins with a secret operation's goes to the engine;
      // the whole answer comes back, members in byte order.
      {{{"op", "auth.passwordX"}, {"params", nullptr}},
       R"(resolved {"alpha":{"a":1,"b":2},"id":"3","ok":true,"zeta":1})"},
      {{{"op", "update.check"}, {"params", {{"force", true}}}},
       R"(rejected {"code":"E_UNAVAILABLE","message":"update_check_failed","retryAfterMs":60000,"unsupported":false,"updateRequired":false})"},
      {{{"op", "devices.list"}},
       R"(rejected {"code":"E_UNAVAILABLE","message":"op.rejected","retryAfterMs":60000,"unsupported":false,"updateRequired":false})"},
      {{{"op", "status"}},
       R"(rejected {"code":"unknown","message":"op.rejected","unsupported":false,"updateRequired":false})"},
      {{{"op", "no.such"}},
       R"(rejected {"code":"E_UNKNOWN_OP","message":"op.unsupported:no.such","unsupported":true,"updateRequired":false})"},
  };
  for (const auto& c : cases) EXPECT_EQ(invoke("main", "ipc_call", c.args), c.expected) << c.args.dump();
  EXPECT_EQ(requests_sent(), (std::vector<std::string>{
                                 R"({"op":"auth.passwordX","version":1})",
                                 R"({"force":true,"op":"update.check","version":1})",
                                 R"({"op":"devices.list","version":1})",
                                 R"({"op":"status","version":1})",
                                 R"({"op":"no.such","version":1})",
                             }));
}

TEST_F(BridgeService, WakesTheSystemProxyAfterConnectionChangesWhateverTheOutcome) {
  start(answering({
      {"start", engine::accepted(), engine::Millis(0)},
      {"stop", engine::refusal("E_BUSY"), engine::Millis(0)},
      {"connection.mode.set", engine::accepted(), engine::Millis(0)},
      {"status", engine::accepted(), engine::Millis(0)},
  }));
  struct Case {
    const char* op;
    const char* outcome;  // how the answer begins
    std::uint64_t wakes;
  };
  for (const Case& c :
       {Case{"start", "resolved", 1}, Case{"stop", "rejected {\"code\":\"E_BUSY\"", 1},
        Case{"connection.mode.set", "resolved", 1}, Case{"status", "resolved", 0}, Case{"no.such", "rejected", 0}}) {
    const auto before = wake_->sends();
    const auto answer = invoke("main", "ipc_call", {{"op", c.op}});
    EXPECT_TRUE(answer.starts_with(c.outcome)) << c.op << ": " << answer;
    EXPECT_EQ(wake_->sends() - before, c.wakes) << c.op;
  }
}

TEST_F(BridgeService, WakesTheSystemProxyEvenWhenTheLinkIsNotReady) {
  // The hello is never answered: the link stays connecting.
  start(engine::ConnectionScript{{engine::AwaitRequest{"hello", "hello"}, engine::Hold{}}}, false);
  ASSERT_TRUE(engine_->wait_for_frames(1));
  EXPECT_EQ(
      invoke("main", "ipc_call", {{"op", "start"}}),
      R"(rejected {"code":"E_SERVICE_UNAVAILABLE","message":"link.connecting","unsupported":false,"updateRequired":false})");
  EXPECT_EQ(wake_->sends(), 1u);
  EXPECT_TRUE(wake_->take_changed());
}

// What the wipe observer saw, and whether the invocation had been answered then.
struct WipeRecord {
  std::vector<unsigned char> bytes;
  bool answered_before;
};
std::mutex wipe_mutex;
std::vector<WipeRecord> wipes;
std::shared_ptr<shell::FakeAnswers> watched_answers;

void record_wipe(std::span<const unsigned char> wiped) {
  std::lock_guard lock(wipe_mutex);
  wipes.push_back({{wiped.begin(), wiped.end()}, watched_answers && watched_answers->count() > 0});
}

class SecretCommands : public BridgeService {
 protected:
  SecretCommands() {
    wipes.clear();
    ortavo_app::ipc::secrets::set_wipe_observer(record_wipe);
  }
  ~SecretCommands() override {
    ortavo_app::ipc::secrets::set_wipe_observer(nullptr);
    watched_answers.reset();
  }

  // The secrets' buffers seen so far, by size; each must be all zero.
  std::vector<std::size_t> wiped_sizes(bool expect_unanswered = true) {
    std::lock_guard lock(wipe_mutex);
    std::vector<std::size_t> sizes;
    for (const auto& wipe : wipes) {
      EXPECT_TRUE(std::all_of(wipe.bytes.begin(), wipe.bytes.end(), [](unsigned char b) { return b == 0; }));
      if (expect_unanswered) {
        EXPECT_FALSE(wipe.answered_before) << "wiped only after the answer";
      }
      sizes.push_back(wipe.bytes.size());
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
  }

  // The command runs on the runtime's threads and may wipe before invoke()
  // returns; until its answers are known, a wipe counts as before the answer,
  // never against the previous call's answers.
  std::string invoke_watched(std::string_view label, std::string command, json::Value args) {
    {
      std::lock_guard lock(wipe_mutex);
      watched_answers.reset();
    }
    auto answers = app_->invoke(label, std::move(command), std::move(args));
    {
      std::lock_guard lock(wipe_mutex);
      watched_answers = answers;
    }
    if (!eventually([&] { return answers->count() > 0; })) return "no answer";
    return describe(answers->last());
  }
};

TEST_F(SecretCommands, CarriesTheRequestAsItsOperationAndWipesTheSecretsBeforeAnswering) {
  start(answering({{"auth.password", engine::accepted({{"session", "s1"}}), engine::Millis(0)},
                   {"ownserver.erase", engine::refusal("E_SSH", "denied"), engine::Millis(0)}}));
  EXPECT_EQ(invoke_watched("main", "auth_password",
                           {{"request", {{"email", "a@b.c"}, {"password", "hunter22"}, {"code", "123456"}}}}),
            R"(resolved {"id":"3","ok":true,"session":"s1"})");
  EXPECT_EQ(wiped_sizes(), (std::vector<std::size_t>{6, 8}));

  wipes.clear();
  EXPECT_EQ(
      invoke_watched(support_label, "ownserver_erase", {{"request", json::Value::array({"srv", "key", "", true})}}),
      R"(rejected {"code":"E_SSH","message":"op.rejected","unsupported":false,"updateRequired":false})");
  // The empty pass phrase held no buffer.
  EXPECT_EQ(wiped_sizes(), (std::vector<std::size_t>{3}));

  EXPECT_EQ(requests_sent(),
            (std::vector<std::string>{
                R"({"code":"123456","email":"a@b.c","op":"auth.password","password":"hunter22","version":1})",
                R"({"keepPackages":true,"op":"ownserver.erase","serverId":"srv","sshSecretOnce":"key","version":1})",
            }));
}

TEST_F(SecretCommands, RefusalsSendNothingAndStillWipe) {
  start(answering({}));
  const json::Value sign_up = {{"request", {{"email", "a@b.c"}, {"password", "pw"}}}};
  EXPECT_EQ(
      invoke_watched("tray-panel", "auth_sign_up", sign_up),
      R"(rejected {"code":"E_FORBIDDEN","message":"window.service_control_forbidden","unsupported":false,"updateRequired":false})");
  EXPECT_EQ(wiped_sizes(), (std::vector<std::size_t>{2}));

  // From the tray panel too, a request that cannot be decoded gets the argument error.
  wipes.clear();
  EXPECT_EQ(invoke_watched("tray-panel", "ownserver_credential_save", {{"request", {{"sshSecretOnce", "abc"}}}}),
            "rejected \"invalid args `request` for command `ownserver_credential_save`: missing field `serverId`\"");
  EXPECT_EQ(wiped_sizes(), (std::vector<std::size_t>{3}));

  EXPECT_EQ(invoke("main", "auth_sign_up", json::Value::object()),
            "rejected \"invalid args `request` for command `auth_sign_up`: command auth_sign_up missing required key "
            "request\"");
  EXPECT_TRUE(requests_sent().empty());
}

TEST_F(SecretCommands, AFieldGivenTwiceInThePagesTextIsRefusedAndNothingIsSent) {
  start(answering({{"auth.password", engine::accepted({}), engine::Millis(0)}}));
  struct Case {
    const char* request;
    const char* duplicate;
  };
  const Case cases[] = {
      {R"({"email":"a@b.c","password":"first","password":"second"})", "password"},
      {R"({"email":"a@b.c","email":"x@y.z","password":"pw"})", "email"},
      {R"({"code":"1","email":"a@b.c","password":"pw","code":"2"})", "code"},
  };
  for (const auto& c : cases) {
    const std::string message =
        R"({"kind":"invoke","command":"auth_password","args":{"request":)" + std::string(c.request) + "}}";
    auto answers = app_->send_page_message("main", message);
    ASSERT_TRUE(eventually([&] { return answers->count() > 0; })) << c.request;
    EXPECT_EQ(describe(answers->last()),
              "rejected \"invalid args `request` for command `auth_password`: duplicate field `" +
                  std::string(c.duplicate) + "`\"");
  }
  // A member the record does not know may repeat: it is skipped anyway.
  auto answers = app_->send_page_message(
      "main",
      R"({"kind":"invoke","command":"auth_password","args":{"request":{"email":"e","password":"p","x":1,"x":2}}})");
  ASSERT_TRUE(eventually([&] { return answers->count() > 0; }));
  EXPECT_EQ(describe(answers->last()), R"(resolved {"id":"3","ok":true})");
  EXPECT_EQ(requests_sent(),
            (std::vector<std::string>{R"({"email":"e","op":"auth.password","password":"p","version":1})"}));
}

struct HostWipe {
  std::string what;
  std::size_t size;
  bool zeroed;
};
std::vector<HostWipe> host_wipes;

void record_host_wipe(std::string_view what, std::span<const unsigned char> wiped) {
  std::lock_guard lock(wipe_mutex);
  host_wipes.push_back({std::string(what), wiped.size(),
                        std::all_of(wiped.begin(), wiped.end(), [](unsigned char b) { return b == 0; })});
}

TEST_F(SecretCommands, EveryCopyOfAPasswordTheHostMakesIsWiped) {
  start(answering({{"auth.password", engine::accepted({{"session", "s1"}}), engine::Millis(0)}}));
  host_wipes.clear();
  ortavo::wipe::set_observer(record_host_wipe);
  const std::string password = "correct horse battery staple";  // longer than a short text's inline room
  auto answers = app_->send_page_message(
      "main", R"({"kind":"invoke","command":"auth_password","args":{"request":{"email":"a@b.c","password":")" +
                  password + R"(","code":"123456"}}})");
  ASSERT_TRUE(eventually([&] { return answers->count() > 0; }));
  ortavo::wipe::set_observer(nullptr);
  EXPECT_EQ(describe(answers->last()), R"(resolved {"id":"3","ok":true,"session":"s1"})");
  EXPECT_EQ(requests_sent(), (std::vector<std::string>{R"({"code":"123456","email":"a@b.c","op":"auth.password",)"
                                                       R"("password":")" +
                                                       password + R"(","version":1})"}));

  // The page message, its arguments' texts (email, password, code), the
  // engine's parameters (the same three), the envelope and the frame.
  std::map<std::string, std::vector<std::size_t>> seen;
  {
    std::lock_guard lock(wipe_mutex);
    for (const auto& wipe : host_wipes) {
      EXPECT_TRUE(wipe.zeroed) << wipe.what;
      seen[wipe.what].push_back(wipe.size);
    }
  }
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen["page message"].size(), 1u);
  EXPECT_EQ(seen["arguments"].size(), 3u);
  EXPECT_EQ(seen["parameters"].size(), 3u);
  EXPECT_EQ(seen["envelope"].size(), 1u);
  ASSERT_EQ(seen["frame"].size(), 1u);
  for (const auto* copies : {&seen["arguments"], &seen["parameters"]})
    EXPECT_TRUE(std::ranges::any_of(*copies, [&](std::size_t size) { return size >= password.size(); }));
  EXPECT_GE(seen["frame"][0], password.size());
  // The record's own secrets, as before.
  EXPECT_EQ(wiped_sizes(), (std::vector<std::size_t>{6, password.size()}));
}

TEST_F(SecretCommands, ADroppedInvocationStillWipesItsSecretsAndIsAnswered) {
  start(answering({{"ownserver.probe", std::nullopt, engine::Millis(0)}}));
  // The command runs on a runtime of its own, which is torn down while the
  // request waits for its answer.
  auto own = std::make_unique<asio::io_context>();
  executor_ = own->get_executor();
  watched_answers =
      app_->invoke("main", "ownserver_probe",
                   json::Value{{"request", json::Value::array({"host", 22, "root", "secret-key", "phrase"})}});
  const auto run_own = [&] {
    own->restart();
    own->run_for(1ms);
    return engine_->frames().size() > handshake_frames_;
  };
  ASSERT_TRUE(eventually(run_own));
  for (int i = 0; i < 10; ++i) run_own();
  EXPECT_EQ(watched_answers->count(), 0u);
  EXPECT_TRUE(wipes.empty());
  own.reset();
  executor_ = threads_.io().get_executor();

  EXPECT_EQ(wiped_sizes(), (std::vector<std::size_t>{6, 10}));
  ASSERT_EQ(watched_answers->count(), 1u);
  EXPECT_EQ(describe(watched_answers->last()), "rejected \"" + std::string(shell::dropped_answer_text) + "\"");
}

}  // namespace
