// Detached support windows on the fake shell: the identifier rule, one window per thread, the closed event
// through "main", the window that stays invisible, and the two commands of the calling window.

#include <gtest/gtest.h>

#include "support_window.hpp"
#include "window_fixtures.hpp"

namespace {

using namespace window_test;
namespace support = ortavo_app::support_window;
constexpr const char* thread_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string label = std::string("support-") + thread_id;

std::size_t count_of(const std::vector<std::string>& log, std::string_view prefix) {
  return std::ranges::count_if(log, [&](const std::string& entry) { return entry.starts_with(prefix); });
}

TEST(SupportWindow, RefusesNonCanonicalIdentifiers) {
  FakeHost host;
  for (std::string id : {"0F8FAD5B-D9CB-469F-A165-70867728950E", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
                         "0f8fad5b-d9cb-469f-a165-70867728950", ""}) {
    auto opened = support::support_window_open(*host.app, id);
    ASSERT_FALSE(opened) << id;
    EXPECT_EQ(opened.error(), "thread id is not a canonical uuid");
  }
  EXPECT_EQ(count_of(host.app->log(), "build_window"), 0u);
}

TEST(SupportWindow, OneWindowPerThreadAndTheClosedEvent) {
  FakeHost host;
  auto answers = host.app->invoke("main", "support_window_open", nlohmann::json{{"threadId", thread_id}});
  host.run_tasks();
  EXPECT_EQ(resolution(answers), "null");
  auto& window = host.window(label);
  EXPECT_TRUE(window.state.visible);
  EXPECT_EQ(window.config().width, 520);
  EXPECT_EQ(window.config().min_height, 420);
  EXPECT_FALSE(window.config().decorations);

  window.state.minimized = true;
  ASSERT_TRUE(support::support_window_open(*host.app, thread_id));
  EXPECT_FALSE(window.state.minimized);
  EXPECT_EQ(count_of(host.app->log(), "build_window"), 1u);

  EXPECT_EQ(resolution(host.app->invoke(label, "support_window_pin", nlohmann::json{{"pinned", true}})), "null");
  EXPECT_TRUE(window.state.always_on_top);
  EXPECT_EQ(resolution(host.app->invoke(label, "support_window_pin", nlohmann::json{{"pinned", false}})), "null");
  EXPECT_FALSE(window.state.always_on_top);

  host.app->clear_log();
  EXPECT_EQ(resolution(host.app->invoke(label, "support_window_close")), "null");
  EXPECT_TRUE(logged(host.app->log(), std::string("emit support-window-closed {\"threadId\":\"") + thread_id + "\"}"))
      << testing::PrintToString(host.app->log());
}

TEST(SupportWindow, NothingIsSentWithoutMain) {
  FakeHost host;
  ASSERT_TRUE(support::support_window_open(*host.app, thread_id));
  host.app->fake_window("main")->destroy();
  host.app->clear_log();
  host.app->send_window_event(label, {.kind = ortavo::shell::WindowEventKind::destroyed});
  EXPECT_EQ(count_of(host.app->log(), "emit support-window-closed"), 0u);
}

TEST(SupportWindow, AWindowThatStaysInvisibleIsClosed) {
  FakeHost host;
  host.app->fail(label + ".show");
  auto opened = support::support_window_open(*host.app, thread_id);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "detached window stayed invisible; windows now: [\"main\", \"" + label + "\"]");
  EXPECT_TRUE(logged(host.app->log(), label + ".close"));

  host.app->clear_failures();
  host.app->fail("build_window", "no more windows");
  EXPECT_EQ(support::support_window_open(*host.app, "7c9e6679-7425-40de-944b-e07fc1f90ae7").error(), "no more windows");
}

}  // namespace
