// The restore at exit: it puts the user's settings back under the manager's
// mutex, and a restore that fails is written to the journal only.
#include <gtest/gtest.h>

#include "host_fixtures.hpp"
#include "system_proxy/manager.hpp"
#include "system_proxy_fixtures.hpp"

namespace {

using namespace proxy_test;
namespace fs = std::filesystem;

class ExitRestore : public host_test::TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    world_.seed_users_settings();
    original_ = world_.live();
    std::lock_guard guard(manager_.lock());
    ASSERT_EQ(sp::proxy_install(manager_.lease_state(), "127.0.0.1:8080"), ok);
  }
  void TearDown() override {
    fs::remove_all(world_.folder);
    TempFolder::TearDown();
  }
  std::string journal_line() {
    host_test::RecordingJournal journal(root() / "ui-journal.log");
    sp::system_proxy_shutdown(manager_);
    return host_test::read_file(root() / "ui-journal.log");
  }

  World world_{make_temp_folder()};
  sp::Snapshot original_;
  std::shared_ptr<sp::WakeSignal> wake_ = std::make_shared<sp::WakeSignal>();
  sp::SystemProxyManager manager_{world_.lease_path(), wake_, world_.platform};
};

TEST_F(ExitRestore, PutsTheUsersSettingsBackAndNoPassInstallsAfterIt) {
  EXPECT_EQ(journal_line(), "") << "nothing to journal";
  EXPECT_TRUE(manager_.shutting_down.load());
  EXPECT_EQ(wake_->sends(), 1u);
  EXPECT_EQ(world_.live(), original_);
  EXPECT_FALSE(world_.lease_file_exists());
}

TEST_F(ExitRestore, AFailedRestoreIsJournaledWithItsMessage) {
  world_.options.fail(wininet::Call::set, 1);
  EXPECT_NE(journal_line().find(" error source=SystemProxy code=E_SYSTEM_PROXY message=systemProxy.restoreFailed"),
            std::string::npos);
  EXPECT_TRUE(world_.lease_file_exists()) << "kept for the next start";
}

TEST_F(ExitRestore, SomeoneElsesSettingsAreLeftAndJournaledAsAnExternalChange) {
  ASSERT_TRUE(world_.modelled.set({1, u("users.own:1"), {}, {}}));
  EXPECT_NE(journal_line().find("message=systemProxy.externalChange"), std::string::npos);
  EXPECT_EQ(world_.live().options.server, u("users.own:1"));
  EXPECT_FALSE(world_.lease_file_exists());
}

}  // namespace
