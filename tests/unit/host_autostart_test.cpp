// Launch at login: the repair of a stale Run value at start-up, turning it on and off with the desktop's
// autostart entry beside it, the writes that fail, and the default turned on at set-up until it once succeeded.

#include <gtest/gtest.h>

#include <map>

#include "autostart.hpp"
#include "host_fixtures.hpp"
#include "settings.hpp"

namespace {

namespace autostart = ortavo_app::autostart;
namespace settings = ortavo_app::settings;
namespace reg = ortavo::platform::registry;
namespace files = ortavo::platform::files;
using host_test::fixed_time;

enum class Call { create_key, write_value, delete_value };

// The memory registry with a failure set per operation.
class FaultyRegistry : public reg::MemoryRegistry {
 public:
  std::map<Call, std::uint32_t> failures;

  reg::Result<reg::Key> create_key(reg::Root root, std::string_view path, reg::View view) override {
    if (auto status = failure(Call::create_key)) return std::unexpected(reg::RegistryError{*status});
    return MemoryRegistry::create_key(root, path, view);
  }
  reg::Result<void> write_value(const reg::Key& key, std::string_view name, const reg::RegValue& value) override {
    if (auto status = failure(Call::write_value)) return std::unexpected(reg::RegistryError{*status});
    return MemoryRegistry::write_value(key, name, value);
  }
  reg::Result<void> delete_value(const reg::Key& key, std::string_view name) override {
    if (auto status = failure(Call::delete_value)) return std::unexpected(reg::RegistryError{*status});
    return MemoryRegistry::delete_value(key, name);
  }

 private:
  std::optional<std::uint32_t> failure(Call call) const {
    auto found = failures.find(call);
    return found == failures.end() ? std::nullopt : std::optional(found->second);
  }
};

constexpr const char* executable = "/opt/Ortavo/ortavo";
constexpr const char* command = "\"/opt/Ortavo/ortavo\" --minimized";
constexpr const char* exec_line = "Exec=/opt/Ortavo/ortavo --minimized\n";

class Autostart : public host_test::TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    journal.emplace(root() / "journal.log");
    store = settings::settings_store_load(root() / "OrtaVo" / "ui-settings.json");
  }

  std::shared_ptr<autostart::Autostart> make(
      std::optional<std::filesystem::path> exe = std::filesystem::path(executable)) {
    return autostart::autostart_new(exe, &registry, ortavo::platform::xdg_autostart::Entry(entry_file(), files));
  }
  std::filesystem::path entry_file() const { return root() / "config" / "autostart" / "ortavo.desktop"; }
  std::string entry() const { return host_test::read_file(entry_file()); }
  std::optional<reg::RegValue> run_value() {
    auto key = registry.open_key(reg::Root::current_user, autostart::run_key, reg::Access::read);
    if (!key) return std::nullopt;
    auto value = registry.read_value(*key, autostart::value_name);
    return value ? std::optional(*value) : std::nullopt;
  }
  void store_run_value(const reg::RegValue& value) {
    registry.seed(reg::Root::current_user, autostart::run_key, autostart::value_name, value);
  }
  std::string journal_text() const { return host_test::read_file(root() / "journal.log"); }
  std::string line(const std::string& fields) const {
    return std::string(fixed_time) + " autostart " + fields + "\r\n";
  }

  FaultyRegistry registry;
  files::FailingFiles files;
  std::optional<host_test::RecordingJournal> journal;
  std::shared_ptr<settings::SettingsStore> store;
};

struct RepairRow {
  const char* name;
  const char* executable;
  const char* stored;
  bool repaired;
};

TEST_F(Autostart, StartUpRepairRewritesOnlyAStaleCommand) {
  const RepairRow rows[] = {
      {"exact", executable, command, false},
      {"program in other case, no argument", executable, "\"/OPT/ortavo/ORTAVO\"", false},
      {"extra blanks around", executable, "  \t\"/opt/Ortavo/ortavo\"    --minimized   ", false},
      {"unquoted without blanks", executable, "/opt/Ortavo/ortavo --minimized", false},
      {"unquoted alone", executable, "/opt/Ortavo/ortavo", false},
      {"switch in capitals", executable, "\"/opt/Ortavo/ortavo\" --MINIMIZED", true},
      {"second argument", executable, "\"/opt/Ortavo/ortavo\" --minimized --verbose", true},
      {"unquoted with a blank", "/opt/Orta Vo/ortavo", "/opt/Orta Vo/ortavo --minimized", true},
      {"no closing quote", executable, "\"/opt/Ortavo/ortavo --minimized", true},
      {"empty", executable, "", true},
      {"blanks only", executable, "   ", true},
      {"earlier install", executable, "\"/usr/local/ortavo/ortavo\" --minimized", true},
      {"dotted capital I folds fully", "/opt/\xC4\xB0x/ortavo", "\"/opt/i\xCC\x87x/ortavo\"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto state = make(std::filesystem::path(row.executable));
    // The desktop entry starts the command already: only the value is on trial.
    ASSERT_TRUE(autostart::autostart_write_run_value(*state, *state->command));
    store_run_value(reg::RegValue::expand_text(row.stored));
    auto outcome = autostart::autostart_repair_stale(*state);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome == autostart::Repair::repaired, row.repaired);
    // A rewrite is always REG_SZ; a value left alone keeps its type.
    const auto expected = row.repaired ? reg::RegValue::text(*state->command) : reg::RegValue::expand_text(row.stored);
    EXPECT_EQ(run_value(), expected);
  }
  EXPECT_EQ(journal_text().find(line("enabled=true reason=command_stale")), 0u);
}

TEST_F(Autostart, StartUpRepairNeverCreatesAValueAndSkipsOtherTypes) {
  auto state = make();
  EXPECT_EQ(autostart::autostart_repair_stale(*state), autostart::Repair::nothing_to_repair);
  EXPECT_FALSE(run_value().has_value());

  store_run_value(reg::RegValue::dword(1));
  EXPECT_EQ(autostart::autostart_repair_stale(*state), autostart::Repair::nothing_to_repair);
  EXPECT_EQ(run_value(), reg::RegValue::dword(1));

  // Without a command there is nothing to compare with.
  store_run_value(reg::RegValue::text("\"/elsewhere/ortavo\""));
  EXPECT_EQ(autostart::autostart_repair_stale(*make(std::nullopt)), autostart::Repair::nothing_to_repair);
  EXPECT_EQ(journal_text(), "");
  EXPECT_FALSE(std::filesystem::exists(entry_file()));
}

TEST_F(Autostart, FailedRepairIsReturnedAndJournaled) {
  store_run_value(reg::RegValue::text("\"/elsewhere/ortavo\""));
  registry.failures[Call::write_value] = 5;
  auto outcome = autostart::autostart_repair_stale(*make());
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), (autostart::AutostartError{autostart::Stage::value_write, 5}));
  EXPECT_EQ(journal_text(), line("enabled=true reason=command_stale code=value_write status=5"));
}

TEST_F(Autostart, TurningOnAndOffKeepsTheRunValueTheDesktopEntryAndTheSettings) {
  auto state = make();
  EXPECT_FALSE(autostart::autostart_get(*state).registered);

  auto on = autostart::autostart_set(*state, *store, true);
  ASSERT_TRUE(on.has_value());
  EXPECT_EQ(autostart::state_to_json_text(*on), R"({"supported":true,"registered":true})");
  EXPECT_EQ(run_value(), reg::RegValue::text(command));
  EXPECT_NE(entry().find(exec_line), std::string::npos) << entry();
  EXPECT_EQ(entry().find("[Desktop Entry]\nType=Application\n"), 0u);
  EXPECT_TRUE(settings::settings_snapshot(*store).launch_at_login);
  EXPECT_TRUE(autostart::autostart_get(*state).registered);

  auto off = autostart::autostart_set(*state, *store, false);
  ASSERT_TRUE(off.has_value());
  EXPECT_FALSE(off->registered);
  EXPECT_FALSE(run_value().has_value());
  EXPECT_FALSE(std::filesystem::exists(entry_file()));
  EXPECT_FALSE(settings::settings_snapshot(*store).launch_at_login);

  // Off again, with neither the value nor the entry there, still succeeds.
  EXPECT_TRUE(autostart::autostart_set(*state, *store, false).has_value());
  EXPECT_EQ(journal_text(), line("enabled=true") + line("enabled=false") + line("enabled=false"));
}

TEST_F(Autostart, AStaleValueRepairedAlsoRewritesTheDesktopEntry) {
  store_run_value(reg::RegValue::text("\"/usr/local/ortavo/ortavo\" --minimized"));
  ASSERT_EQ(autostart::autostart_repair_stale(*make()), autostart::Repair::repaired);
  EXPECT_NE(entry().find(exec_line), std::string::npos) << entry();
}

TEST_F(Autostart, RegisteredOnlyWhileTheDesktopEntryStartsTheCommand) {
  auto state = make();
  ASSERT_TRUE(autostart::autostart_set(*state, *store, true).has_value());
  const std::string written = entry();
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = written;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Row {
    const char* name;
    std::optional<std::string> text;  // none: the entry is deleted
    bool registered;
  };
  const Row rows[] = {
      {"as written", written, true},
      {"deleted", std::nullopt, false},
      {"another program", replaced(exec_line, "Exec=/usr/local/ortavo/ortavo --minimized\n"), false},
      {"without the switch", replaced(exec_line, "Exec=/opt/Ortavo/ortavo\n"), false},
      {"hidden, the desktop's mark of a deleted entry", written + "Hidden=true\n", false},
      {"switched off in the startup settings",
       replaced("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"), false},
      {"the command only in another group", replaced(exec_line, "") + "[Desktop Action open]\n" + exec_line, false},
      {"blanks around the equals sign, comments, other keys, CR LF",
       "# made by hand\r\n[Desktop Entry]\r\nName[de]=Ortavo\r\nExec = /opt/Ortavo/ortavo --minimized\r\n"
       "Hidden=false\r\n",
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.text)
      host_test::write_file(entry_file(), *row.text);
    else
      std::filesystem::remove(entry_file());
    EXPECT_EQ(autostart::autostart_get(*state).registered, row.registered);
  }

  // The Run value counts as well: the entry alone is not the setting.
  host_test::write_file(entry_file(), written);
  reg::Registry& base = registry;
  auto key = base.create_key(reg::Root::current_user, autostart::run_key);
  ASSERT_TRUE(key && base.delete_value(*key, autostart::value_name));
  EXPECT_FALSE(autostart::autostart_get(*state).registered);
  // Without a usable executable path nothing of ours can be in the entry.
  store_run_value(reg::RegValue::text(command));
  EXPECT_FALSE(autostart::autostart_get(*make(std::nullopt)).registered);
}

TEST_F(Autostart, StartUpRepairRewritesAMissingOrStaleEntryBesideAStandingValue) {
  auto state = make();
  // A standing value in other letter case and type: it matches and is left as it is.
  const auto stored = reg::RegValue::expand_text("\"/OPT/Ortavo/ortavo\"");
  store_run_value(stored);
  EXPECT_FALSE(autostart::autostart_get(*state).registered);

  ASSERT_EQ(autostart::autostart_repair_stale(*state), autostart::Repair::repaired);
  EXPECT_NE(entry().find(exec_line), std::string::npos) << entry();
  EXPECT_EQ(run_value(), stored);
  EXPECT_TRUE(autostart::autostart_get(*state).registered);

  host_test::write_file(entry_file(), "[Desktop Entry]\nType=Application\nExec=/usr/local/ortavo/ortavo\n");
  ASSERT_EQ(autostart::autostart_repair_stale(*state), autostart::Repair::repaired);
  EXPECT_NE(entry().find(exec_line), std::string::npos) << entry();

  // An entry that starts the command is left alone.
  EXPECT_EQ(autostart::autostart_repair_stale(*state), autostart::Repair::nothing_to_repair);
  EXPECT_EQ(journal_text(), line("enabled=true reason=command_stale") + line("enabled=true reason=command_stale"));

  std::filesystem::remove(entry_file());
  files.fail(files::Operation::write_atomic, ortavo::io::from_windows_code(5));
  auto failed = autostart::autostart_repair_stale(*state);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), (autostart::AutostartError{autostart::Stage::value_write, 5}));
  EXPECT_TRUE(journal_text().ends_with(line("enabled=true reason=command_stale code=value_write status=5")));
  EXPECT_EQ(run_value(), stored);
}

struct FailureRow {
  const char* name;
  bool enable;
  std::optional<Call> call;  // none: the desktop entry's replacement fails
  std::uint32_t status;
  const char* answer;
  const char* journal_fields;
};

TEST_F(Autostart, WritesThatFailAnswerTheStageAndLeaveTheSettings) {
  const FailureRow rows[] = {
      {"key on", true, Call::create_key, 5, R"({"code":"E_AUTOSTART","message":"key_open","status":5})",
       "enabled=true code=key_open status=5"},
      {"key off", false, Call::create_key, 1010, R"({"code":"E_AUTOSTART","message":"key_open","status":1010})",
       "enabled=false code=key_open status=1010"},
      {"value", true, Call::write_value, 1009, R"({"code":"E_AUTOSTART","message":"value_write","status":1009})",
       "enabled=true code=value_write status=1009"},
      {"delete", false, Call::delete_value, 5, R"({"code":"E_AUTOSTART","message":"value_delete","status":5})",
       "enabled=false code=value_delete status=5"},
      {"desktop entry", true, std::nullopt, 5, R"({"code":"E_AUTOSTART","message":"value_write","status":5})",
       "enabled=true code=value_write status=5"},
  };
  auto state = make();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(root() / "journal.log");
    registry.failures.clear();
    files.heal(files::Operation::write_atomic);
    if (row.call)
      registry.failures[*row.call] = row.status;
    else
      files.fail(files::Operation::write_atomic, ortavo::io::from_windows_code(row.status));
    const bool before = settings::settings_snapshot(*store).launch_at_login;
    auto answer = autostart::autostart_set(*state, *store, row.enable);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(autostart::error_to_json(answer.error()).dump(), row.answer);
    EXPECT_EQ(settings::settings_snapshot(*store).launch_at_login, before);
    EXPECT_EQ(journal_text(), line(row.journal_fields));
  }
}

TEST_F(Autostart, TurningOnWithoutACommandFailsWithoutAJournalRecord) {
  auto answer = autostart::autostart_set(*make(std::nullopt), *store, true);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(autostart::error_to_json(answer.error()).dump(),
            R"({"code":"E_AUTOSTART","message":"no_command","status":0})");
  EXPECT_EQ(journal_text(), "");
  // Off still works without one.
  EXPECT_TRUE(autostart::autostart_apply(*make(std::nullopt), false).has_value());
}

TEST_F(Autostart, TheDefaultIsTurnedOnAtEveryStartUntilItOnceSucceeded) {
  auto state = make();
  registry.failures[Call::write_value] = 5;
  for (int start = 0; start < 2; ++start) {
    autostart::autostart_default_at_start(*state, *store);
    const auto record = settings::settings_snapshot(*store);
    EXPECT_FALSE(record.launch_at_login);
    EXPECT_EQ(record.autostart_defaulted, std::nullopt);
  }
  EXPECT_FALSE(run_value().has_value());

  registry.failures.clear();
  autostart::autostart_default_at_start(*state, *store);
  EXPECT_TRUE(settings::settings_snapshot(*store).launch_at_login);
  EXPECT_EQ(settings::settings_snapshot(*store).autostart_defaulted, true);
  EXPECT_TRUE(run_value().has_value());

  // The user's later choice stands at every later start; the file says so too.
  ASSERT_TRUE(autostart::autostart_set(*state, *store, false).has_value());
  autostart::autostart_default_at_start(*state, *store);
  EXPECT_FALSE(run_value().has_value());
  const auto reloaded =
      settings::settings_snapshot(*settings::settings_store_load(root() / "OrtaVo" / "ui-settings.json"));
  EXPECT_FALSE(reloaded.launch_at_login);
  EXPECT_EQ(reloaded.autostart_defaulted, true);
}

TEST(AutostartCommand, SplitsAsWindowsSplitsTheProgramOff) {
  EXPECT_EQ(autostart::split_command("\"a b\"c d")->program, "a b");
  EXPECT_EQ(autostart::split_command("\"a b\"c d")->rest, "c d");
  EXPECT_EQ(autostart::split_command("a\xE2\x80\x83"
                                     "b")
                ->program,
            "a");  // an em space ends it too
  EXPECT_EQ(autostart::split_command("a\xE2\x80\x83"
                                     "b")
                ->rest,
            "b");
  EXPECT_FALSE(autostart::split_command("\"a").has_value());
  EXPECT_FALSE(autostart::run_command_matches("", command));
}

}  // namespace

namespace {

TEST(DesktopEntry, ExecArgumentsAreQuotedAsTheDesktopEntryRulesSay) {
  namespace xdg = ortavo::platform::xdg_autostart;
  const std::pair<const char*, const char*> rows[] = {
      {"/usr/bin/ortavo", "/usr/bin/ortavo"},
      {"--minimized", "--minimized"},
      {"", "\"\""},
      {"/opt/Orta Vo/ortavo", "\"/opt/Orta Vo/ortavo\""},
      {"/opt/a$b`c\"d", "\"/opt/a\\\\$b\\\\`c\\\\\"d\""},  // "\$", "\`", "\"" in the file with the backslash doubled
      {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},                // a backslash becomes four
      {"/opt/100%/ortavo", "/opt/100%%/ortavo"},
      {"/opt/line\nbreak", "\"/opt/line\\nbreak\""},
      {"/opt/it's", "\"/opt/it's\""},
  };
  for (const auto& [argument, quoted] : rows) EXPECT_EQ(xdg::exec_argument(argument), quoted) << argument;

  const auto environment = [](std::map<std::string, std::string> variables) {
    return ortavo::platform::process::fixed_environment(std::move(variables));
  };
  EXPECT_EQ(xdg::autostart_folder(environment({{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}})),
            std::filesystem::path("/cfg/autostart"));
  // A relative or empty XDG_CONFIG_HOME is to be ignored.
  EXPECT_EQ(xdg::autostart_folder(environment({{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}})),
            std::filesystem::path("/home/u/.config/autostart"));
  EXPECT_EQ(xdg::autostart_folder(environment({})), std::nullopt);
}

}  // namespace
