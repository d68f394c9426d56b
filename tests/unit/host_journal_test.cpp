#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_fixtures.hpp"
#include "journal.hpp"
#include "trace.hpp"

namespace {

namespace journal = ortavo_app::journal;
namespace trace = ortavo_app::trace;
using ortavo::filetime::FileTime;
using ortavo::filetime::format_filetime_utc;

const std::string T = host_test::fixed_time;

TEST(FiletimeFormat, WritesUtcWithSevenFractionDigits) {
  struct Case {
    std::uint64_t ticks;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.0000000Z"},  // before 1970: pinned to the epoch
      {ortavo::filetime::unix_epoch_ticks - 1, "1970-01-01T00:00:00.0000000Z"},
      {ortavo::filetime::unix_epoch_ticks + 1, "1970-01-01T00:00:00.0000001Z"},
      {host_test::fixed_ticks, "2025-03-01T09:15:42.1234567Z"},
      {133537247999999999ULL, "2024-02-29T23:59:59.9999999Z"},
      {125963424000000000ULL, "2000-03-01T00:00:00.0000000Z"},
      {UINT64_MAX, "60056-05-28T05:36:10.9551615Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_filetime_utc(FileTime::from_ticks(c.ticks)), c.text) << c.ticks;
  }
  EXPECT_EQ((FileTime{0x89abcdefu, 0x01234567u}.ticks()), 0x0123456789abcdefULL);
}

class JournalLayer : public host_test::TempFolder {
 protected:
  std::string lines() { return host_test::read_file(root() / "OrtaVo" / "ui-journal.log"); }
};

TEST_F(JournalLayer, WritesKnownKindsWithTheirAcceptedFields) {
  const std::string long_ok(64, 'a');
  const std::string too_long(65, 'a');
  struct Case {
    std::string_view target;
    std::vector<trace::Field> fields;
    std::string line;  // empty: no line
  };
  const std::vector<Case> cases = {
      {journal::target, {{"event", "quit"}, {"tunnel_up", false}}, T + " quit tunnel_up=false\r\n"},
      {journal::target, {{"event", "Quit"}, {"tunnel_up", false}}, ""},
      {journal::target, {{"event", "tray.panel.unavailable"}}, ""},
      {"ortavo::other", {{"event", "quit"}}, ""},
      {journal::target, {{"code", "has blank"}}, ""},  // no kind at all
      // A bad value or an unknown key drops only that field.
      {journal::target, {{"event", "settings"}, {"code", "has blank"}}, T + " settings\r\n"},
      {journal::target,
       {{"event", "error"}, {"error", "x"}, {"source", "Tray.Create"}, {"code", "none"}},
       T + " error source=Tray.Create code=none\r\n"},
      {journal::target,
       {{"event", "notify"}, {"source", long_ok}, {"status", too_long}},
       T + " notify source=" + long_ok + "\r\n"},
      // Typed values, and the diagnostic form with its quotes stripped.
      {journal::target,
       {{"event", "service_link"},
        {"attempt", std::int64_t{-3}},
        {"retry_in_ms", std::uint64_t{1500}},
        {"count", 2.0},
        {"message", trace::Diagnostic{"\"pipe.closed\""}},
        {"op", "a/b"}},
       T + " service_link attempt=-3 retry_in_ms=1500 count=2.0 message=pipe.closed\r\n"},
      // The event field is never written; a later one replaces the kind.
      {journal::target, {{"code", "x"}, {"event", "quit"}}, T + " quit code=x\r\n"},
      {journal::target, {{"event", "quit"}, {"event", "nope"}}, ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(root() / "OrtaVo");
    journal::Journal log(root() / "OrtaVo" / "ui-journal.log");
    journal::journal_layer_on_event(log, host_test::fixed_clock(),
                                    trace::Event{c.target, trace::Level::info, c.fields});
    EXPECT_EQ(lines(), c.line) << (c.line.empty() ? "expected no line" : c.line);
  }
}

TEST_F(JournalLayer, HostRecordsReachTheInstalledLayer) {
  host_test::RecordingJournal recording(root() / "OrtaVo" / "ui-journal.log");
  journal::record(journal::JournalKind::error,
                  {{"source", "Replaced.Relaunch"}, {"code", "none"}, {"message", "update.relaunchFailed"}});
  trace::emit("ortavo::journal", trace::Level::warn, {{"event", "tray.panel.unavailable"}});
  EXPECT_EQ(lines(), T + " error source=Replaced.Relaunch code=none message=update.relaunchFailed\r\n");
}

// Records the kind of every event that reaches it.
class KindRecorder : public trace::Layer {
 public:
  void on_event(const trace::Event& event) override {
    std::lock_guard lock(mutex_);
    for (const trace::Field& field : event.fields) {
      if (field.name == "event") kinds_.emplace_back(std::get<std::string_view>(field.value));
    }
  }
  std::vector<std::string> kinds() {
    std::lock_guard lock(mutex_);
    return kinds_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> kinds_;
};

TEST(TraceDefault, TheFirstInstalledDefaultServesEveryThreadAndIsNeverReplaced) {
  // Installed once for the whole process: events of the runtime's workers and
  // of the relaunch watcher must reach the journal too.
  auto installed = std::make_shared<KindRecorder>();
  auto registry = std::make_shared<trace::Registry>();
  registry->add_layer(installed);
  ASSERT_TRUE(trace::set_global_default(registry));

  auto later = std::make_shared<KindRecorder>();
  auto other = std::make_shared<trace::Registry>();
  other->add_layer(later);
  EXPECT_FALSE(trace::set_global_default(other));
  EXPECT_FALSE(trace::set_global_default(nullptr));

  journal::record(journal::JournalKind::quit, {});
  std::thread([] { journal::record(journal::JournalKind::service_link, {{"link", "ready"}}); }).join();
  {
    trace::ScopedDefault scope(other);
    journal::record(journal::JournalKind::outbox, {});
  }
  EXPECT_EQ(installed->kinds(), (std::vector<std::string>{"quit", "service_link"}));
  EXPECT_EQ(later->kinds(), (std::vector<std::string>{"outbox"}));
}

TEST_F(JournalLayer, RestartsOnlyWhenALineWouldPassTheCeiling) {
  // A 58-byte line: 60 bytes with its CR LF.
  const std::string line = T + " settings code=write_failed123";
  ASSERT_EQ(line.size() + 2, 60u);
  const std::string restart = "journal restarted: size ceiling reached\r\n";
  struct Case {
    std::size_t below_ceiling;
    bool restarts;
  };
  for (const Case c : {Case{44, true}, Case{60, false}, Case{59, true}}) {
    const auto path = root() / "ui-journal.log";
    host_test::write_file(path, std::string(journal::size_ceiling - c.below_ceiling, 'x'));
    journal::Journal log(path);
    journal::journal_append(log, line);
    const std::string content = host_test::read_file(path);
    if (c.restarts) {
      EXPECT_EQ(content, restart + line + "\r\n") << c.below_ceiling;
    } else {
      EXPECT_EQ(content.size(), journal::size_ceiling);
      EXPECT_EQ(content.substr(content.size() - 60), line + "\r\n");
    }
  }
}

TEST_F(JournalLayer, ConcurrentAppendsNeverInterleave) {
  const auto path = root() / "ui-journal.log";
  journal::Journal log(path);
  std::vector<std::thread> writers;
  for (int w = 0; w < 8; ++w) {
    writers.emplace_back([&log, w] {
      const std::string line = "writer" + std::to_string(w) + std::string(200, static_cast<char>('a' + w));
      for (int i = 0; i < 50; ++i) journal::journal_append(log, line);
    });
  }
  for (auto& writer : writers) writer.join();
  const std::string content = host_test::read_file(path);
  std::size_t start = 0;
  int count = 0;
  while (start < content.size()) {
    const std::size_t end = content.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string one = content.substr(start, end - start);
    const char w = one[6];
    EXPECT_EQ(one, std::string("writer") + w + std::string(200, static_cast<char>('a' + (w - '0'))));
    start = end + 2;
    ++count;
  }
  EXPECT_EQ(count, 400);
}

TEST_F(JournalLayer, DiskFailuresAreSwallowedAndSkipOnlyTheirStep) {
  using ortavo::platform::files::Operation;
  const auto path = root() / "ui-journal.log";
  const std::string full(journal::size_ceiling, 'x');
  struct Case {
    Operation failing;
    std::string content;  // after appending "line" to a full file
  };
  const Case cases[] = {
      {Operation::create_folders, "journal restarted: size ceiling reached\r\nline\r\n"},
      {Operation::info, full + "line\r\n"},  // an unknown size restarts nothing
      {Operation::write, full + "line\r\n"},
      {Operation::append, "journal restarted: size ceiling reached\r\n"},
  };
  for (const Case& c : cases) {
    host_test::write_file(path, full);
    ortavo::platform::files::FailingFiles files;
    files.fail(c.failing, ortavo::io::of_kind(ortavo::io::IoKind::other));
    journal::Journal log(path, files);
    journal::journal_append(log, "line");
    EXPECT_EQ(host_test::read_file(path), c.content) << static_cast<int>(c.failing);
  }
}

TEST_F(JournalLayer, WithoutAFolderNothingIsWritten) {
  journal::Journal log(std::nullopt);
  journal::journal_append(log, "line");
  EXPECT_TRUE(journal::journal_write(log, "quit", {}, host_test::fixed_clock()).has_value());
  EXPECT_TRUE(std::filesystem::is_empty(root()));
}

TEST_F(JournalLayer, InterfaceWritesAreCheckedThenWrittenInKeyOrder) {
  const std::string long_ok(64, 'z');
  struct Case {
    const char* event;
    std::string fields;  // JSON object text
    std::string line_or_error;
  };
  const std::vector<Case> cases = {
      {"quit", "{}", T + " quit"},
      {"error", R"({"source":"ui","code":"none","message":"x.y"})", T + " error code=none message=x.y source=ui"},
      {"outbox", R"({"count":null})", T + " outbox count=none"},
      {"outbox", R"({"count":3.0})", T + " outbox count=3.0"},
      {"outbox", R"({"count":-2})", T + " outbox count=-2"},
      {"outbox", R"({"count":18446744073709551615})", T + " outbox count=18446744073709551615"},
      {"notify", R"({"enabled":true,"status":")" + long_ok + "\"}", T + " notify enabled=true status=" + long_ok},
      {"Quit", "{}", "journal.event.unknown"},
      {"quit", R"({"event":"quit"})", "journal.key.unknown"},
      {"quit", R"({"code":""})", "journal.value.token:code"},
      {"quit", R"({"code":"a b"})", "journal.value.token:code"},
      {"quit", R"({"code":")" + long_ok + "z\"}", "journal.value.token:code"},
      {"quit", R"({"code":[]})", "journal.value.shape:code"},
      {"quit", R"({"reason":{}})", "journal.value.shape:reason"},
      // The first failure in key order ends the command.
      {"quit", R"({"zeta":1,"code":[1]})", "journal.value.shape:code"},
      {"quit", R"({"source":"ok","code":"ok","message":"no good"})", "journal.value.token:message"},
  };
  for (const Case& c : cases) {
    const auto path = root() / "ui-journal.log";
    std::filesystem::remove(path);
    journal::Journal log(path);
    const auto fields = ortavo::json::parse(c.fields);
    ASSERT_TRUE(fields.has_value()) << c.fields;
    const auto written = journal::journal_write(
        log, c.event, fields->value.get_ref<const ortavo::json::Value::object_t&>(), host_test::fixed_clock());
    if (c.line_or_error.starts_with(T)) {
      EXPECT_TRUE(written.has_value()) << c.fields;
      EXPECT_EQ(host_test::read_file(path), c.line_or_error + "\r\n");
    } else {
      ASSERT_FALSE(written.has_value()) << c.fields;
      EXPECT_EQ(written.error(), (ortavo_app::ipc::ErrorPair{"E_INVALID_PARAMS", c.line_or_error}));
      EXPECT_FALSE(std::filesystem::exists(path)) << c.fields;
    }
  }
}

}  // namespace
