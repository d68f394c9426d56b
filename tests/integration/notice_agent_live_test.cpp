// The notice agent on a live link: the real pipe client against the dev engine, a private data folder, a
// recording notification service.

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_data.hpp"
#include "notice_agent.hpp"
#include "shell/notifications.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/live.hpp"
#include "tests/support/scratch.hpp"
#include "tools/dev-engine/server.hpp"
#include "window.hpp"

namespace {

namespace engine = ortavo::dev_engine;
namespace agent = ortavo_app::notice_agent;
namespace app_data = ortavo_app::app_data;
namespace files = ortavo::platform::files;
namespace spawn = ortavo::platform::spawn;
namespace shell = ortavo::shell;
using namespace std::chrono_literals;

using test_support::eventually;

std::string read(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

constexpr std::int64_t start = 1740820000;  // the cursor's since in these tests

engine::Json alert(const std::string& id) {
  return {{"id", id},
          {"publishedAt", "2025-03-01T09:15:42Z"},
          {"audience", "all"},
          {"title", {{"en", "Title " + id}, {"ru", "Заголовок " + id}}},
          {"body", {{"en", "Body " + id}}}};
}

class NoticeAgentLive : public ::testing::Test {
 protected:
  NoticeAgentLive()
      : environment(ortavo::platform::process::fixed_environment({{"APPDATA", (dir.path() / "appdata").string()}})),
        folder(dir.path() / "appdata" / "OrtaVo") {
    services.environment = environment;
    services.client_config = [this] { return test_support::fast_client_config(dir.path(), 7); };
    services.notifications = &notifications;
    services.system_language = [] { return std::string("en"); };
    services.executable = [this] { return std::optional(dir.path() / "ortavo"); };
    services.metadata = [this](const std::filesystem::path&) -> files::Result<files::FileInfo> {
      return files::FileInfo{replaced ? 2u : 1u, std::nullopt};
    };
    services.spawner = &spawner;
    services.now_seconds = [] { return start; };
    std::filesystem::create_directories(folder);
  }

  void start_engine(std::vector<engine::Step> steps, std::vector<engine::Rule> rules) {
    auto started = engine::DevEngine::start(
        {dir.path(), engine::Script{{engine::ConnectionScript{std::move(steps), std::move(rules)}}}});
    ASSERT_TRUE(started) << started.error().text();
    dev = std::move(*started);
  }

  // The loop on a single-threaded runtime of the test's, stopped by the test.
  void run_loop() {
    context.emplace(agent::AgentContext{dir.path() / "ortavo", files::FileInfo{1, std::nullopt}, std::nullopt,
                                        agent::Cursor{start, {}}, folder / "notice-cursor.json"});
    runner = std::thread([this] {
      asio::co_spawn(io, agent::notice_agent_main(*context, services),
                     [this](std::exception_ptr, bool again) { returned = again; });
      io.run();
    });
  }
  void stop_loop() {
    io.stop();
    if (runner.joinable()) runner.join();
  }
  ~NoticeAgentLive() override { stop_loop(); }

  std::size_t list_requests() const {
    std::size_t count = 0;
    for (const auto& frame : dev->frames())
      if (frame.op() == "notifications.list") ++count;
    return count;
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& notification : notifications.shown()) out.push_back(notification.title);
    return out;
  }

  test_support::ScratchFolder dir;
  app_data::Environment environment;
  std::filesystem::path folder;
  shell::FakeNotificationService notifications;
  spawn::RecordingSpawner spawner;
  std::atomic<bool> replaced{false};
  agent::AgentServices services;
  std::unique_ptr<engine::DevEngine> dev;
  asio::io_context io{1};
  std::optional<agent::AgentContext> context;
  std::thread runner;
  std::optional<bool> returned;
};

TEST_F(NoticeAgentLive, FetchesAtTheHelloAndAtEachNotificationsEventAndShowsEachNoticeOnce) {
  services.poll_interval = 1h;  // only the first tick, which comes before the link is up
  start_engine(
      [] {
        auto steps = engine::handshake();
        steps.push_back(engine::AwaitRequest{"notifications.list", "at-hello"});
        // Notices outside an inbox object are no notices.
        steps.push_back(engine::Reply{"at-hello", engine::accepted({{"desktopAlerts", {alert("stray")}}})});
        steps.push_back(engine::SendEvents{"somethingElse", 1, 1});
        steps.push_back(engine::SendEvents{"notifications", 2, 1});
        steps.push_back(engine::AwaitRequest{"notifications.list", "at-event"});
        // The same id twice in one answer.
        steps.push_back(engine::Reply{"at-event", engine::notifications_list({alert("a"), alert("b"), alert("a")})});
        steps.push_back(engine::SendEvents{"notifications", 3, 1});
        return steps;
      }(),
      {engine::Rule{"notifications.list", engine::notifications_list({alert("a"), alert("b")}), 0ms}});
  run_loop();

  ASSERT_TRUE(eventually([&] { return list_requests() >= 3 && read(folder / "notice-cursor.json").size() > 0; }));
  ASSERT_TRUE(eventually([&] { return titles().size() >= 2; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Title a", "Title b"}));
  EXPECT_EQ(notifications.shown()[0].body, "Body a");
  EXPECT_EQ(list_requests(), 3u);
  EXPECT_EQ(read(folder / "notice-cursor.json"), R"({"since":1740820000,"seen":["a","b"]})");
}

TEST_F(NoticeAgentLive, GatedPassesMarkNoticesSeenAndTheyNeverShowLater) {
  struct Row {
    const char* name;
    const char* settings;
    bool focused;
  };
  for (const Row& row : std::vector<Row>{{"main window focused", "", true},
                                         {"notifications off", R"({"notificationsEnabled":false})", false},
                                         {"notices off", R"({"notificationCategories":{"notice":false}})", false}}) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(folder / "notice-cursor.json");
    std::filesystem::remove(folder / "ui-settings.json");
    if (*row.settings) std::ofstream(folder / "ui-settings.json") << row.settings;
    std::optional<files::LockFile> foreground;
    if (row.focused) foreground = app_data::app_data_lock(environment, ortavo_app::window::foreground_lock_name);

    services.poll_interval = 10ms;
    start_engine(engine::handshake(),
                 {engine::Rule{"notifications.list", engine::notifications_list({alert("a")}), 0ms}});
    run_loop();
    ASSERT_TRUE(eventually([&] { return read(folder / "notice-cursor.json").find("\"a\"") != std::string::npos; }));

    // The gate opens: the notice was passed over and stays so.
    foreground.reset();
    std::filesystem::remove(folder / "ui-settings.json");
    const std::size_t before = list_requests();
    ASSERT_TRUE(eventually([&] { return list_requests() >= before + 3; }));
    EXPECT_TRUE(notifications.shown().empty());

    stop_loop();
    dev.reset();
    io.restart();
  }
}

TEST_F(NoticeAgentLive, AStartMakesTheCursorAndAReplacementStartsASuccessorOnceTheLockIsFree) {
  // A spawner that looks at the agent's lock when the successor is started.
  struct LockCheckingSpawner : spawn::Spawner {
    app_data::Environment environment;
    std::vector<spawn::SpawnRequest> requests;
    bool lock_free = false;
    std::expected<std::uint32_t, ortavo::io::IoError> spawn(const spawn::SpawnRequest& request) override {
      requests.push_back(request);
      lock_free = app_data::app_data_lock(environment, "notice-agent.lock").has_value();
      return 99u;
    }
  } successor;
  successor.environment = environment;
  services.spawner = &successor;
  services.poll_interval = 5ms;
  // The array form is read and written back at once as an object.
  std::ofstream(folder / "notice-cursor.json") << R"([7,["x"]])";

  std::thread agent_thread([&] { agent::run_notice_agent(services); });
  ASSERT_TRUE(eventually([&] { return read(folder / "notice-cursor.json") == R"({"since":7,"seen":["x"]})"; }));
  // While it runs, it holds its lock: a second agent leaves at once and changes nothing.
  std::filesystem::remove(folder / "notice-cursor.json");
  spawn::RecordingSpawner second_spawner;
  auto second = services;
  second.spawner = &second_spawner;
  agent::run_notice_agent(second);
  EXPECT_FALSE(std::filesystem::exists(folder / "notice-cursor.json"));
  EXPECT_TRUE(second_spawner.requests().empty());

  replaced = true;
  agent_thread.join();
  ASSERT_EQ(successor.requests.size(), 1u);
  EXPECT_EQ(successor.requests[0],
            (spawn::SpawnRequest{dir.path() / "ortavo", {"--notice-agent"}, spawn::Stdio::null_device}));
  EXPECT_TRUE(successor.lock_free);
}

TEST_F(NoticeAgentLive, WithoutACursorFileOnlyNoticesFromNowOnCount) {
  spawn::RecordingSpawner none;
  services.spawner = &none;
  auto lock = app_data::app_data_lock(environment, "notice-agent.lock");
  ASSERT_TRUE(lock);
  // Another agent holds the lock: nothing happens at all.
  agent::run_notice_agent(services);
  EXPECT_FALSE(std::filesystem::exists(folder / "notice-cursor.json"));
  lock.reset();

  // Without a data folder there is no lock to take either.
  auto unset = services;
  unset.environment = ortavo::platform::process::fixed_environment({{"APPDATA", ""}});
  agent::run_notice_agent(unset);

  services.poll_interval = 5ms;
  std::thread agent_thread([&] { agent::run_notice_agent(services); });
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(folder / "notice-cursor.json"); }));
  EXPECT_EQ(read(folder / "notice-cursor.json"), R"({"since":1740820000,"seen":[]})");
  replaced = true;
  agent_thread.join();
  EXPECT_EQ(none.requests().size(), 1u);
}

TEST_F(NoticeAgentLive, TheEndOfTheUserSessionEndsTheAgentWithoutASuccessorAndFreesItsLock) {
  spawn::RecordingSpawner none;
  services.spawner = &none;
  services.poll_interval = 20ms;
  services.session_check = 5ms;
  std::atomic<bool> session_over{false};
  services.session_ended = [&] { return session_over.load(); };
  std::atomic<bool> ended{false};
  std::thread agent_thread([&] {
    agent::run_notice_agent(services);
    ended = true;
  });
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(folder / "notice-cursor.json"); }));
  EXPECT_FALSE(app_data::app_data_lock(environment, "notice-agent.lock").has_value()) << "held while it runs";

  session_over = true;
  const bool ended_with_the_session = eventually([&] { return ended.load(); });
  if (!ended_with_the_session) replaced = true;  // let the thread go all the same
  agent_thread.join();
  EXPECT_TRUE(ended_with_the_session);
  EXPECT_TRUE(none.requests().empty()) << "the session is over: no successor";
  EXPECT_TRUE(app_data::app_data_lock(environment, "notice-agent.lock").has_value());
}

}  // namespace
