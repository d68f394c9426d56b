// Canonical program names and the remembered programs file: its strict reading, its written form, and the
// rules by which remembering changes it or leaves it alone.

#include <gtest/gtest.h>

#include "host_fixtures.hpp"
#include "programs/paths.hpp"

namespace {

namespace programs = ortavo_app::programs;
namespace files = ortavo::platform::files;

TEST(ProgramNames, NormaliseToTheCanonicalName) {
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"  Code.EXE\t", "code.exe"},
      {"\xC3\x84pp.Exe", "\xC3\x84pp.exe"},  // only ASCII letters fold
      {"\xE2\x80\x83tool.exe\xE2\x80\x83", "tool.exe"},
      {"notes.TXT", "notes.txt"},
      {"code", std::nullopt},
      {"C:code.exe", std::nullopt},
      {"bin\\code.exe", std::nullopt},
      {"bin/code.exe", std::nullopt},
      {"   ", std::nullopt},
      {std::string(251, 'a') + ".exe", std::string(251, 'a') + ".exe"},
      {std::string(252, 'a') + ".exe", std::nullopt},
  };
  for (const auto& [name, canonical] : rows) EXPECT_EQ(programs::normalize_exe_name(name), canonical) << name;
}

TEST(ProgramNames, PathsCompareByComponent) {
  EXPECT_TRUE(programs::same_path("C:\\Apps\\code.exe", "C:/Apps//code.exe"));
  EXPECT_TRUE(programs::same_path("/opt/apps/", "/opt//apps"));
  EXPECT_FALSE(programs::same_path("C:\\Apps\\code.exe", "C:\\apps\\code.exe"));
  EXPECT_FALSE(programs::same_path("/opt", "opt"));
}

class RememberedPrograms : public host_test::TempFolder {
 protected:
  std::filesystem::path file() const { return root() / "OrtaVo" / "program-paths.json"; }
  void store(const std::string& text) {
    std::filesystem::create_directories(file().parent_path());
    host_test::write_file(file(), text);
  }
  programs::ProgramPaths load() { return programs::load_program_paths(file(), disk); }
  void remember(std::vector<programs::NamedPath> pairs) { programs::remember_program_paths(file(), pairs, disk); }
  int writes() const { return static_cast<int>(std::ranges::count(disk.calls(), files::Operation::write_atomic)); }

  files::FailingFiles disk;
};

TEST_F(RememberedPrograms, AreWrittenInTheirPrettyFormVersionFirst) {
  remember({{"Zed.exe", "C:\\Z\\zed.exe"}, {"code.EXE", "/opt/code/Code.exe"}, {"nodot", "/x"}});
  EXPECT_EQ(host_test::read_file(file()),
            "{\n"
            "  \"version\": 1,\n"
            "  \"programs\": {\n"
            "    \"code.exe\": \"/opt/code/Code.exe\",\n"
            "    \"zed.exe\": \"C:\\\\Z\\\\zed.exe\"\n"
            "  }\n"
            "}");
  EXPECT_EQ(load(), (programs::ProgramPaths{{"code.exe", "/opt/code/Code.exe"}, {"zed.exe", "C:\\Z\\zed.exe"}}));
}

TEST_F(RememberedPrograms, MalformedFilesReadAsEmpty) {
  const char* rows[] = {
      "",
      "[]",
      R"({"version": 1})",
      R"({"programs": {}})",
      R"({"version": 1, "version": 1, "programs": {}})",
      R"({"version": 1, "programs": {}, "programs": {}})",
      R"({"version": -1, "programs": {}})",
      R"({"version": 1.0, "programs": {}})",
      R"({"version": 4294967297, "programs": {}})",
      R"({"version": 1, "programs": []})",
      R"({"version": 1, "programs": {"a.exe": 5}})",
      R"({"version": 1, "programs": {"a.exe": "/a"}} x)",
      R"({"version": 2, "programs": {"a.exe": "/a"}})",
  };
  for (const char* text : rows) {
    store(text);
    EXPECT_TRUE(load().empty()) << text;
  }
  store(R"({"version": 1, "extra": [1], "programs": {"a.exe": "/first", "a.exe": "relative/a.exe", "bad": "/b"}})");
  EXPECT_EQ(load(), (programs::ProgramPaths{{"a.exe", "relative/a.exe"}}));
}

TEST_F(RememberedPrograms, NamesThatFoldTogetherKeepTheGreatestStoredName) {
  store(R"({"version": 1, "programs": {"CODE.exe": "/upper", "code.exe": "/lower", "Code.exe": "/mixed"}})");
  EXPECT_EQ(load(), (programs::ProgramPaths{{"code.exe", "/lower"}}));
}

TEST_F(RememberedPrograms, AWrongVersionIsReplacedByTheNewEntriesAlone) {
  store(R"({"version": 2, "programs": {"old.exe": "/old"}})");
  remember({{"new.exe", "/new"}});
  EXPECT_EQ(load(), (programs::ProgramPaths{{"new.exe", "/new"}}));
}

TEST_F(RememberedPrograms, WriteOnlyWhatChanges) {
  remember({{"a.exe", "/apps/a.exe"}});
  ASSERT_EQ(writes(), 1);
  remember({{"A.EXE", "/apps//a.exe"}});  // the same path as a path
  EXPECT_EQ(writes(), 1);
  remember({{"a.exe", "/Apps/a.exe"}});  // letter case is a change
  EXPECT_EQ(writes(), 2);
  EXPECT_EQ(load().at("a.exe"), "/Apps/a.exe");

  // A path that is no valid text cannot be written; the old file stays.
  remember({{"b.exe", "/bad\xFF"}});
  EXPECT_EQ(writes(), 2);
  EXPECT_FALSE(load().contains("b.exe"));
  // A failed write is silent.
  disk.fail(files::Operation::write_atomic, ortavo::io::from_windows_code(5));
  remember({{"c.exe", "/c"}});
  EXPECT_FALSE(load().contains("c.exe"));
}

TEST_F(RememberedPrograms, At512NamesOnlyKnownNamesChange) {
  std::vector<programs::NamedPath> pairs;
  for (int i = 0; i < 511; ++i) pairs.emplace_back("p" + std::to_string(i) + ".exe", "/p");
  remember(pairs);
  remember({{"last.exe", "/last"}});  // the 512th is still added
  ASSERT_EQ(load().size(), 512u);
  const int before = writes();
  remember({{"more.exe", "/more"}});
  EXPECT_EQ(writes(), before);
  remember({{"p7.exe", "/elsewhere"}});
  EXPECT_EQ(writes(), before + 1);
  EXPECT_EQ(load().at("p7.exe"), "/elsewhere");
  EXPECT_EQ(load().size(), 512u);
}

TEST_F(RememberedPrograms, WithoutADataFolderNothingIsReadOrWritten) {
  programs::remember_program_paths(std::nullopt, std::vector<programs::NamedPath>{{"a.exe", "/a"}}, disk);
  EXPECT_TRUE(programs::load_program_paths(std::nullopt, disk).empty());
  EXPECT_TRUE(disk.calls().empty());
}

}  // namespace
