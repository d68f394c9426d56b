#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.hpp"
#include "tests/support/scratch.hpp"

namespace files = ortavo::platform::files;
namespace fs = std::filesystem;
using ortavo::io::IoKind;

namespace {

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("ortavo-files");
    dir_ = scratch_->path();
    ASSERT_FALSE(dir_.empty());
  }

  std::optional<test_support::ScratchFolder> scratch_;
  fs::path dir_;
};

TEST_F(FilesTest, WriteReadAppendRemove) {
  const auto path = dir_ / "data.bin";
  const std::string bytes("a\0b\xff", 4);
  ASSERT_TRUE(files::write_file(path, bytes));
  EXPECT_EQ(files::read_file(path).value(), bytes);
  ASSERT_TRUE(files::write_file(path, "short"));
  EXPECT_EQ(files::read_file(path).value(), "short");  // truncated, not overlaid
  ASSERT_TRUE(files::append_file(path, "+more"));
  EXPECT_EQ(files::read_file(path).value(), "short+more");
  ASSERT_TRUE(files::append_file(dir_ / "new.log", "x"));
  EXPECT_EQ(files::read_file(dir_ / "new.log").value(), "x");

  ASSERT_TRUE(files::remove_file(path));
  auto missing = files::read_file(path);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, IoKind::not_found);
  EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
  EXPECT_EQ(files::remove_file(path).error().kind, IoKind::not_found);
}

TEST_F(FilesTest, ReadsFilesLargerThanOneBuffer) {
  const std::string big(200'000, 'z');
  ASSERT_TRUE(files::write_file(dir_ / "big", big));
  EXPECT_EQ(files::read_file(dir_ / "big").value(), big);
}

TEST_F(FilesTest, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  const auto path = dir_ / "program-paths.json";
  ASSERT_TRUE(files::write_file(path, std::string(1000, 'o')));
  ASSERT_TRUE(files::write_atomic(path, "{}"));
  EXPECT_EQ(files::read_file(path).value(), "{}");
  EXPECT_FALSE(fs::exists(dir_ / "program-paths.json.tmp"));
}

TEST_F(FilesTest, AtomicWriteFailuresKeepTheTarget) {
  // A folder where the target should be: the rename fails, the temporary goes.
  const auto folder_target = dir_ / "target";
  fs::create_directory(folder_target);
  fs::create_directory(folder_target / "inside");
  auto renamed = files::write_atomic(folder_target, "new");
  ASSERT_FALSE(renamed);
  EXPECT_TRUE(fs::is_directory(folder_target / "inside"));
  EXPECT_FALSE(fs::exists(dir_ / "target.tmp"));

  // A temporary that cannot be created: the target is untouched.
  const auto path = dir_ / "settings.json";
  ASSERT_TRUE(files::write_file(path, "old"));
  fs::create_directory(dir_ / "settings.json.tmp");
  EXPECT_FALSE(files::write_atomic(path, "new"));
  EXPECT_EQ(files::read_file(path).value(), "old");

  // No parent folder: an error, nothing created.
  EXPECT_EQ(files::write_atomic(dir_ / "absent" / "x.json", "x").error().kind, IoKind::not_found);
}

TEST_F(FilesTest, CreateFoldersMakesParentsAndAcceptsExisting) {
  const auto deep = dir_ / "a" / "b" / "c";
  ASSERT_TRUE(files::create_folders(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(files::create_folders(deep));
  ASSERT_TRUE(files::write_file(dir_ / "plain", ""));
  EXPECT_FALSE(files::create_folders(dir_ / "plain" / "sub"));
}

TEST_F(FilesTest, LockIsPerOpenFileAndEndsWithTheHandle) {
  const auto path = dir_ / "notice-agent.lock";
  {
    auto first = files::lock_exclusive(path);
    ASSERT_TRUE(first);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);

    auto second = files::lock_exclusive(path);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, IoKind::would_block);

    // Another process is refused too, and does not wait.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(files::lock_exclusive(path) ? 1 : 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Moving the handle keeps the lock.
    files::LockFile moved = std::move(*first);
    EXPECT_FALSE(files::lock_exclusive(path));
  }
  EXPECT_TRUE(files::lock_exclusive(path));
}

TEST_F(FilesTest, LockNeverTruncates) {
  const auto path = dir_ / "kept.lock";
  ASSERT_TRUE(files::write_file(path, "content"));
  ASSERT_TRUE(files::lock_exclusive(path));
  EXPECT_EQ(files::read_file(path).value(), "content");
  EXPECT_FALSE(files::lock_exclusive(dir_ / "no-such-folder" / "x.lock"));
}

TEST_F(FilesTest, FileInfoGivesSizeAndFiletimeTicks) {
  const auto path = dir_ / "exe";
  ASSERT_TRUE(files::write_file(path, "12345"));
  fs::last_write_time(
      path, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1'700'000'000)) +
                                                std::chrono::nanoseconds(123'456'789)));
  auto info = files::file_info(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size, 5u);
  ASSERT_TRUE(info->last_write);
  EXPECT_EQ(info->last_write->ticks(), 116444736000000000ULL + 1'700'000'000ULL * 10'000'000ULL + 1'234'567ULL);
  EXPECT_EQ(files::file_info(dir_ / "none").error().kind, IoKind::not_found);
}

TEST(FiletimeFromUnix, RangeOfFiletime) {
  struct Case {
    std::int64_t seconds;
    std::int64_t nanoseconds;
    std::optional<std::uint64_t> ticks;
  };
  const Case cases[] = {
      {0, 0, 116444736000000000ULL},   {0, 99, 116444736000000000ULL}, {-11644473600, 0, 0ULL},  // 1601-01-01
      {-11644473601, 0, std::nullopt},                                                           // before 1601
      {INT64_MAX, 0, std::nullopt},    {INT64_MIN, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    auto t = files::filetime_from_unix(c.seconds, c.nanoseconds);
    ASSERT_EQ(t.has_value(), c.ticks.has_value()) << c.seconds;
    if (t) {
      EXPECT_EQ(t->ticks(), *c.ticks) << c.seconds;
    }
  }
}

TEST_F(FilesTest, FailingFilesFailOnDemandWithoutTouchingDisk) {
  files::FailingFiles fake;
  const auto path = dir_ / "ui-settings.json";
  const auto denied = ortavo::io::from_windows_code(5);
  fake.fail(files::Operation::write_atomic, denied, 1);
  auto failed = fake.replace(path, "x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), denied);
  EXPECT_FALSE(fs::exists(path));
  ASSERT_TRUE(fake.replace(path, "y"));  // the one failure is spent
  EXPECT_EQ(fake.read(path).value(), "y");

  fake.fail(files::Operation::read, denied);
  EXPECT_FALSE(fake.read(path));
  EXPECT_FALSE(fake.read(path));
  fake.heal(files::Operation::read);
  EXPECT_TRUE(fake.read(path));
  EXPECT_EQ(fake.calls().size(), 6u);
}

}  // namespace
