// A stop signal ends the real shell's loop through the host's run-event handler, and the quit is journaled as
// every other quit path journals it.
#include <gtest/gtest.h>

#include <csignal>

#include "shell/gtk/shell.hpp"
#include "tests/unit/host_fixtures.hpp"
#include "window_events.hpp"

namespace {

namespace shell = ortavo::shell;

TEST(QuitSignal, TheSessionsEndIsJournaledAsAQuit) {
  const test_support::ScratchFolder folder("ortavo-quit-signal");
  const auto journal_path = folder.path() / "ui-journal.log";
  std::string expected;
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    host_test::RecordingJournal journal(journal_path);
    shell::AppConfig config;
    config.product_name = "Ortavo";
    auto built = shell::gtk::build_application(shell::AppBuilder{}, std::move(config));
    ASSERT_TRUE(built) << built.error().text;
    auto app = *built;
    // A loop that never hears of the signal still ends, with a code that tells.
    const guint limit = g_timeout_add_seconds(
        60,
        +[](gpointer data) -> gboolean {
          (void)static_cast<shell::Application*>(data)->exit(2);
          return G_SOURCE_REMOVE;
        },
        app.get());
    const int code = app->run([&](shell::Application& running, const shell::RunEvent& event) {
      if (event.kind == shell::RunEventKind::ready) std::raise(signal);
      ortavo_app::window::on_run_event(running, event);
    });
    g_source_remove(limit);
    EXPECT_EQ(code, 0);
    expected += std::string(host_test::fixed_time) + " quit tunnel_up=false\r\n";
    EXPECT_EQ(host_test::read_file(journal_path), expected);
  }
}

}  // namespace
