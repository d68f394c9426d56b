// The programs commands on the fake shell: running programs from the real process table and from a scripted
// one, program picking through a fake dialog, and `app_icons` with the resolution behind it (running images,
// remembered paths, App Paths, the Windows folder, registered icons) over private folders and registries.

#include <gtest/gtest.h>

#include <asio/thread_pool.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "host_fixtures.hpp"
#include "programs/programs.hpp"
#include "programs_fixtures.hpp"
#include "window_fixtures.hpp"

extern char** environ;

namespace {

namespace programs = ortavo_app::programs;
namespace reg = ortavo::platform::registry;
namespace files = ortavo::platform::files;
namespace table = ortavo::platform::process_table;
using namespace window_test;
using Json = ortavo::json::Value;

// A process table the test scripts, counting how often it is read.
class ScriptedTable : public table::ProcessTable {
 public:
  std::vector<table::RunningProcess> processes;
  std::map<std::uint32_t, std::filesystem::path> images;
  int lists = 0;
  std::vector<table::RunningProcess> list() override {
    ++lists;
    return processes;
  }
  std::optional<std::filesystem::path> image_path(std::uint32_t id) override {
    auto found = images.find(id);
    return found == images.end() ? std::nullopt : std::optional(found->second);
  }
};

programs_test::Bytes coloured_executable(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  const auto image = programs_test::dib_icon(64, b, g, r);
  return programs_test::executable(
      {{programs_test::rt_icon, {{1, image}}},
       {programs_test::rt_group_icon, {{1, programs_test::icon_group({{64, image}}, 1)}}}});
}

class ProgramsCommands : public host_test::TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    state->paths_file = root() / "OrtaVo" / "program-paths.json";
    state->processes = &processes;
    state->registry = &registry;
    state->icons = &cache;
    state->files = &disk;
    state->environment = [this](std::string_view name) -> std::optional<std::string> {
      auto found = environment.find(std::string(name));
      return found == environment.end() ? std::nullopt : std::optional(found->second);
    };
    ASSERT_TRUE(host.app->manage(state));
  }

  std::string file(const std::string& relative, const programs_test::Bytes& bytes) {
    const auto path = root() / relative;
    std::filesystem::create_directories(path.parent_path());
    host_test::write_file(path, std::string(bytes.begin(), bytes.end()));
    return path.string();
  }
  std::string icon_of(const std::string& path) { return cache.program_icon_data_url(path, 0).value_or(""); }

  // The answer of `app_icons` as name -> data URL pairs, in order.
  std::vector<std::pair<std::string, std::string>> app_icons(const Json& names, bool remember) {
    auto answers = host.app->invoke("main", "app_icons", Json{{"names", names}, {"remember", remember}});
    host.run_tasks();
    std::vector<std::pair<std::string, std::string>> icons;
    const auto text = resolution(answers);
    auto parsed = Json::parse(text.empty() ? "null" : text);
    EXPECT_TRUE(parsed.is_array()) << text;
    if (!parsed.is_array()) return icons;
    for (const auto& icon : parsed) {
      EXPECT_EQ(icon.size(), 2u);
      icons.emplace_back(icon.at("name").get<std::string>(), icon.at("dataUrl").get<std::string>());
    }
    return icons;
  }
  programs::ProgramPaths remembered() { return programs::load_program_paths(state->paths_file); }

  FakeHost host;
  std::shared_ptr<programs::Programs> state = std::make_shared<programs::Programs>();
  ScriptedTable processes;
  reg::MemoryRegistry registry;
  programs::IconCache cache;
  files::FailingFiles disk;
  std::map<std::string, std::string> environment;
};

TEST_F(ProgramsCommands, RunningAppsKeepsExeNamesCountedInByteOrder) {
  const char* names[] = {" Code.exe ", "CODE.EXE", "code.exe",    "tool.com",       "noext",    ".exe",    "9lives.exe",
                         "a\\b.exe",   "c:d.exe",  "bad\x01.exe", "c1\xC2\x85.exe", "Zeta.exe", "\xFF.exe"};
  std::uint32_t id = 100;
  for (const char* name : names) processes.processes.push_back({name, id++});
  EXPECT_EQ(
      resolution(host.app->invoke("main", "running_apps")),
      R"([{"name":"9lives.exe","instances":1},{"name":"code.exe","instances":3},{"name":"zeta.exe","instances":1}])");
  processes.processes.clear();
  EXPECT_EQ(resolution(host.app->invoke("main", "running_apps")), "[]");
}

// Copies of a real program under names that differ only in letter case, running while this lives.
class Sleepers {
 public:
  explicit Sleepers(const std::filesystem::path& folder) {
    for (const char* name : {"Sleeper.EXE", "SLEEPER.exe", "sleeper.exe"}) {
      const auto copy = folder / name;
      std::filesystem::copy_file("/bin/sleep", copy);
      std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
      std::string program = copy.string();
      char seconds[] = "30";
      char* argv[] = {program.data(), seconds, nullptr};
      pid_t pid = 0;
      if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0) started.emplace_back(pid, copy);
    }
  }
  ~Sleepers() {
    for (const auto& [pid, path] : started) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  std::vector<std::pair<pid_t, std::filesystem::path>> started;
};

TEST_F(ProgramsCommands, RunningAppsReadsTheRealProcessTable) {
  Sleepers sleepers(root());
  ASSERT_EQ(sleepers.started.size(), 3u);
  state->processes = &table::system_process_table();
  auto answer = Json::parse(resolution(host.app->invoke("main", "running_apps")));
  ASSERT_TRUE(answer.is_array());
  EXPECT_TRUE(std::ranges::count(answer, Json{{"name", "sleeper.exe"}, {"instances", 3}}) == 1) << answer.dump();
  EXPECT_EQ(table::system_process_table().image_path(static_cast<std::uint32_t>(sleepers.started[0].first)),
            sleepers.started[0].second);
  EXPECT_FALSE(table::system_process_table().image_path(0).has_value());
}

TEST_F(ProgramsCommands, PickProgramAnswersTheChoiceAndRemembersOnlyPrograms) {
  std::optional<std::filesystem::path> choice;
  std::vector<std::string> owners;
  state->pick_file = [&](ortavo::shell::Window* owner) {
    owners.push_back(owner ? owner->label() : "none");
    return choice;
  };
  EXPECT_EQ(resolution(host.app->invoke("main", "pick_program")), R"({"chosen":false,"name":"","program":false})");
  EXPECT_FALSE(std::filesystem::exists(*state->paths_file));

  choice = "/srv/Tools/MyApp.EXE";
  EXPECT_EQ(resolution(host.app->invoke("main", "pick_program")),
            R"({"chosen":true,"name":"myapp.exe","program":true})");
  EXPECT_EQ(remembered(), (programs::ProgramPaths{{"myapp.exe", "/srv/Tools/MyApp.EXE"}}));

  choice = "/srv/Notes.TXT";
  EXPECT_EQ(resolution(host.app->invoke("main", "pick_program")),
            R"({"chosen":true,"name":"notes.txt","program":false})");
  choice = "/srv/.exe";
  EXPECT_EQ(resolution(host.app->invoke("main", "pick_program")), R"({"chosen":true,"name":".exe","program":false})");
  EXPECT_EQ(remembered().size(), 1u);
  EXPECT_EQ(owners, (std::vector<std::string>(4, "main")));
}

TEST_F(ProgramsCommands, AppIconsRefusesMalformedArguments) {
  for (const Json& args :
       {Json::object(), Json{{"names", "code.exe"}, {"remember", false}}, Json{{"names", Json::array({"code.exe"})}},
        Json{{"names", Json::array({1})}, {"remember", false}}, Json{{"names", Json::array()}, {"remember", "yes"}}}) {
    auto answers = host.app->invoke("main", "app_icons", args);
    host.run_tasks();
    EXPECT_NE(rejection(answers), "") << args.dump();
  }
}

TEST_F(ProgramsCommands, AnEmptyRequestReadsNothing) {
  EXPECT_TRUE(app_icons(Json::array({"nodot", "a\\b.exe", "c:d.exe"}), true).empty());
  EXPECT_EQ(processes.lists, 0);
  EXPECT_TRUE(disk.calls().empty());
}

TEST_F(ProgramsCommands, TheRunningImageWinsAndReplacesTheRememberedPath) {
  const auto running = file("run/app.exe", coloured_executable(1, 2, 3));
  const auto stored = file("stored/app.exe", coloured_executable(4, 5, 6));
  programs::remember_program_paths(state->paths_file, std::vector<programs::NamedPath>{{"app.exe", stored}});
  processes.processes = {{"App.exe", 10}};
  processes.images[10] = running;

  EXPECT_EQ(app_icons(Json::array({"APP.EXE"}), false),
            (decltype(app_icons({}, false)){{"app.exe", icon_of(running)}}));
  EXPECT_EQ(remembered().at("app.exe"), stored);
  EXPECT_EQ(app_icons(Json::array({"app.exe"}), true).size(), 1u);
  EXPECT_EQ(remembered().at("app.exe"), running);
}

TEST_F(ProgramsCommands, OfTwoRunningCopiesTheFirstWithAnIconWins) {
  const auto plain = file("a/twin.exe", {'n', 'o', 'n', 'e'});
  const auto drawn = file("b/twin.exe", coloured_executable(7, 7, 7));
  processes.processes = {{"twin.exe", 1}, {"twin.exe", 2}};
  processes.images = {{1, plain}, {2, drawn}};
  EXPECT_EQ(app_icons(Json::array({"twin.exe"}), true), (decltype(app_icons({}, false)){{"twin.exe", icon_of(drawn)}}));
  EXPECT_EQ(remembered().at("twin.exe"), drawn);
}

TEST_F(ProgramsCommands, TheWindowsFolderAndAppPathsAreSearchedAndRemembered) {
  environment["SystemRoot"] = (root() / "Windows").string();
  environment["APPS"] = (root() / "apps").string();
  const auto system = file("Windows/System32/tool.exe", coloured_executable(1, 1, 1));
  const auto viewer = file("apps/viewer.exe", coloured_executable(2, 2, 2));
  // An expandable value, quoted, in the machine's 32-bit view; a relative value of the user's is no candidate.
  registry.seed(reg::Root::current_user, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\viewer.exe)", "",
                reg::RegValue::text("apps\\viewer.exe"));
  registry.seed(reg::Root::local_machine, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\viewer.exe)", "",
                reg::RegValue::expand_text(" \"%APPS%/viewer.exe\" "), reg::View::wow64_32);

  EXPECT_TRUE(app_icons(Json::array({"tool.exe", "viewer.exe"}), false).size() == 2);
  EXPECT_FALSE(std::filesystem::exists(*state->paths_file));
  EXPECT_EQ(app_icons(Json::array({"tool.exe", "viewer.exe"}), true),
            (decltype(app_icons({}, false)){{"tool.exe", icon_of(system)}, {"viewer.exe", icon_of(viewer)}}));
  EXPECT_EQ(remembered(), (programs::ProgramPaths{{"tool.exe", system}, {"viewer.exe", viewer}}));

  // Found again through the remembered paths alone.
  environment.clear();
  reg::MemoryRegistry empty;
  state->registry = &empty;
  EXPECT_EQ(app_icons(Json::array({"viewer.exe", "tool.exe"}), false).size(), 2u);
}

TEST_F(ProgramsCommands, ARegisteredIconServesWhenNoCandidateHasOne) {
  const auto icons = file("icons/app.ico", programs_test::ico_file({{32, programs_test::dib_icon(32, 3, 3, 3)}}));
  const std::string key = R"(SOFTWARE\Classes\Applications\lonely.exe\DefaultIcon)";
  // The user's value is unusable (a sign alone), so the machine's is read next.
  registry.seed(reg::Root::current_user, key, "", reg::RegValue::text("\"" + icons + "\",-"));
  registry.seed(reg::Root::local_machine, key, "", reg::RegValue::text(icons + ",0"));
  EXPECT_EQ(app_icons(Json::array({"lonely.exe", "absent.exe"}), true),
            (decltype(app_icons({}, false)){{"lonely.exe", icon_of(icons)}}));
  EXPECT_FALSE(std::filesystem::exists(*state->paths_file));
}

TEST_F(ProgramsCommands, OnlyTheFirst256NamesCountAndRepeatsAnswerOnce) {
  environment["SystemRoot"] = (root() / "Windows").string();
  (void)file("Windows/first.exe", coloured_executable(1, 2, 3));
  (void)file("Windows/late.exe", coloured_executable(1, 2, 3));
  Json names = Json::array({"First.exe", "nodot"});
  while (names.size() < 255) names.push_back("FIRST.EXE");
  names.push_back("first.exe");
  names.push_back("late.exe");  // the 257th
  while (names.size() < 300) names.push_back("late.exe");
  auto icons = app_icons(names, false);
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].first, "first.exe");
}

TEST_F(ProgramsCommands, ResolutionRunsOnTheBlockingPool) {
  asio::thread_pool pool(1);
  std::thread::id worker;
  asio::post(pool, [&] { worker = std::this_thread::get_id(); });
  state->blocking = [&]() -> std::optional<asio::any_io_executor> { return pool.get_executor(); };
  std::thread::id seen;
  processes.processes = {{"x.exe", 1}};
  struct Recording : ScriptedTable {
    std::thread::id* seen;
    std::vector<table::RunningProcess> list() override {
      *seen = std::this_thread::get_id();
      return ScriptedTable::list();
    }
  } recording;
  recording.seen = &seen;
  state->processes = &recording;
  (void)app_icons(Json::array({"x.exe"}), false);
  pool.join();
  EXPECT_EQ(seen, worker);
}

TEST(ProgramResolution, ReadsIconLocationsAsTheShellDoes) {
  const std::pair<const char*, std::optional<std::pair<std::string, std::int32_t>>> rows[] = {
      {"C:\\Apps\\a.exe", std::pair{"C:\\Apps\\a.exe", 0}},
      {"  C:\\Apps\\a.exe , 3 ", std::pair{"C:\\Apps\\a.exe", 3}},
      {"\"C:\\My, Apps\\a.exe\",-101", std::pair{"C:\\My, Apps\\a.exe", -101}},
      {"C:\\My, Apps\\a.exe,-101", std::pair{"C:\\My, Apps\\a.exe", -101}},
      {"\"C:\\Apps\\a.exe\"", std::pair{"C:\\Apps\\a.exe", 0}},
      {"\"C:\\Apps\\a.exe\" x", std::nullopt},
      {"\"C:\\Apps\\a.exe", std::nullopt},
      {"C:\\Apps\\a.exe,-", std::nullopt},
      {"C:\\Apps\\a.exe,+", std::nullopt},
      {"C:\\Apps\\a.exe,", std::nullopt},
      {"C:\\Apps\\a.exe,2147483648", std::nullopt},
      {"C:\\Apps\\a.exe,-2147483648", std::pair{"C:\\Apps\\a.exe", std::numeric_limits<std::int32_t>::min()}},
      {"C:\\Apps\\a.exe,1x", std::nullopt},
      {"Apps\\a.exe,0", std::nullopt},
      {"C:a.exe", std::nullopt},
      {"\\\\server\\share\\a.exe,1", std::pair{"\\\\server\\share\\a.exe", 1}},
      {"\\\\server\\a.exe", std::nullopt},
      {"/usr/share/icons/a.ico", std::pair{"/usr/share/icons/a.ico", 0}},
      {"", std::nullopt},
  };
  for (const auto& [value, location] : rows) EXPECT_EQ(programs::parse_icon_location(value), location) << value;
}

TEST(ProgramResolution, ExpandsKnownVariablesAndKeepsTheRest) {
  const auto environment = ortavo::platform::process::fixed_environment({{"A", "x"}, {"Root", "/r"}});
  EXPECT_EQ(programs::expand_environment("%Root%\\%A%%A%", environment), "/r\\xx");
  EXPECT_EQ(programs::expand_environment("%nope%%A%", environment), "%nope%x");
  EXPECT_EQ(programs::expand_environment("100%", environment), "100%");
  EXPECT_EQ(programs::expand_environment("%%A%", environment), "%x");
}

}  // namespace
