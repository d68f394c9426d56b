#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host_fixtures.hpp"
#include "settings.hpp"

namespace {

namespace settings = ortavo_app::settings;
using ortavo::json::Value;

const std::string defaults_file =
    "{\n"
    "  \"version\": 1,\n"
    "  \"theme\": null,\n"
    "  \"locale\": null,\n"
    "  \"launchAtLogin\": false,\n"
    "  \"connectOnLaunch\": false,\n"
    "  \"notificationsEnabled\": true,\n"
    "  \"preferredVariantId\": null,\n"
    "  \"activeTab\": null,\n"
    "  \"supportPanelWidth\": 0.0,\n"
    "  \"supportPanelHeight\": 0.0,\n"
    "  \"supportWindowWidth\": 0.0,\n"
    "  \"supportWindowHeight\": 0.0,\n"
    "  \"inspectorVisible\": true,\n"
    "  \"inspectorWidth\": 360.0,\n"
    "  \"sidebarCollapsed\": false\n"
    "}";

Value::object_t object(const std::string& text) {
  auto parsed = ortavo::json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? parsed->value.get<Value::object_t>() : Value::object_t{};
}

class Settings : public host_test::TempFolder {
 protected:
  std::filesystem::path file() const { return root() / "OrtaVo" / "ui-settings.json"; }
  std::shared_ptr<settings::SettingsStore> load(const std::string& bytes) {
    std::filesystem::create_directories(file().parent_path());
    host_test::write_file(file(), bytes);
    return settings::settings_store_load(file());
  }
};

TEST_F(Settings, DefaultsAreWrittenByteForByte) {
  auto store = settings::settings_store_load(file());
  const auto answer = settings::settings_set(*store, {});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(host_test::read_file(file()), defaults_file);
  EXPECT_EQ(*answer,
            R"({"version":1,"theme":null,"locale":null,"launchAtLogin":false,"connectOnLaunch":false,)"
            R"("notificationsEnabled":true,"preferredVariantId":null,"activeTab":null,"supportPanelWidth":0.0,)"
            R"("supportPanelHeight":0.0,"supportWindowWidth":0.0,"supportWindowHeight":0.0,)"
            R"("inspectorVisible":true,"inspectorWidth":360.0,"sidebarCollapsed":false})");
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
}

TEST_F(Settings, EveryFieldAndCarriedKeyIsWrittenInFileOrder) {
  auto store = load(R"({"zz":{"b":1,"a":[1e2,-0.5,"q\"\n"]},"stillness":"reduce","inspectorWidth":300,)"
                    R"("autostartDefaulted":true,"accountAccess":"guest","version":7,"theme":"dark",)"
                    R"("locale":"ru","launchAtLogin":true,"connectOnLaunch":true,"notificationsEnabled":false,)"
                    R"("preferredVariantId":"v","activeTab":"home","supportPanelWidth":1.5,)"
                    R"("supportPanelHeight":2,"supportWindowWidth":0.1,"supportWindowHeight":1e21,)"
                    R"("inspectorVisible":false,"sidebarCollapsed":true,"contrast":"high","aa":{},"mm":[]})");
  ASSERT_TRUE(settings::settings_save(*store, settings::settings_snapshot(*store)).has_value());
  EXPECT_EQ(host_test::read_file(file()),
            "{\n"
            "  \"version\": 7,\n"
            "  \"theme\": \"dark\",\n"
            "  \"locale\": \"ru\",\n"
            "  \"launchAtLogin\": true,\n"
            "  \"connectOnLaunch\": true,\n"
            "  \"notificationsEnabled\": false,\n"
            "  \"preferredVariantId\": \"v\",\n"
            "  \"activeTab\": \"home\",\n"
            "  \"supportPanelWidth\": 1.5,\n"
            "  \"supportPanelHeight\": 2.0,\n"
            "  \"supportWindowWidth\": 0.1,\n"
            "  \"supportWindowHeight\": 1e21,\n"
            "  \"inspectorVisible\": false,\n"
            "  \"inspectorWidth\": 300.0,\n"
            "  \"sidebarCollapsed\": true,\n"
            "  \"accountAccess\": \"guest\",\n"
            "  \"stillness\": \"reduce\",\n"
            "  \"autostartDefaulted\": true,\n"
            "  \"aa\": {},\n"
            "  \"mm\": [],\n"
            "  \"zz\": {\n"
            "    \"a\": [\n"
            "      100.0,\n"
            "      -0.5,\n"
            "      \"q\\\"\\n\"\n"
            "    ],\n"
            "    \"b\": 1\n"
            "  }\n"
            "}");
  EXPECT_EQ(settings::settings_get(*store).substr(0, 40), R"({"version":7,"theme":"dark","locale":"ru)");
}

TEST_F(Settings, MalformedFilesLoadAsDefaults) {
  const std::vector<std::string> files = {
      "",
      "\xEF\xBB\xBF{}",  // byte-order mark
      "[]",
      "[1,null]",
      "null",
      R"({"theme":"a","theme":"b"})",  // a known key twice
      R"({"launchAtLogin":null})",
      R"({"inspectorWidth":"wide"})",
      R"({"version":1.0})",
      R"({"version":-1})",
      R"({"version":4294967296})",
      R"({"autostartDefaulted":"yes"})",
      R"({"theme":7})",
      R"({"extra":1} x)",
      R"({"extra":1e400})",
      "{\"theme\":\"\xC3\x28\"}",  // not UTF-8
      R"({"extra":1)",
  };
  for (const std::string& bytes : files) {
    auto store = load(bytes);
    EXPECT_EQ(settings::settings_snapshot(*store), settings::UiSettings{}) << bytes;
    EXPECT_EQ(host_test::read_file(file()), bytes) << "the file is left alone";
  }
  EXPECT_EQ(settings::settings_snapshot(*settings::settings_store_load(root() / "missing.json")),
            settings::UiSettings{});
  EXPECT_EQ(settings::settings_snapshot(*settings::settings_store_load(std::nullopt)), settings::UiSettings{});
}

TEST_F(Settings, AcceptedFilesKeepWhatTheyHold) {
  auto store = load(R"({"other":1,"other":{"x":true},"version":4294967295,"theme":null,"contrast":1})");
  const settings::UiSettings record = settings::settings_snapshot(*store);
  EXPECT_EQ(record.version, 4294967295u);
  EXPECT_FALSE(record.theme.has_value());
  EXPECT_EQ(record.extra, object(R"({"other":{"x":true}})"));
}

TEST_F(Settings, PatchesMergeShallowlyOrAreRefused) {
  struct Case {
    std::string patch;
    std::string error;           // empty: accepted
    std::string changed_member;  // in the saved file, for an accepted patch
  };
  const std::vector<Case> cases = {
      {R"({"version":1})", "settings.version.readonly", ""},
      {R"({"version":2,"theme":"dark"})", "settings.version.readonly", ""},
      {R"({"launchAtLogin":null})", "settings.patch.shape", ""},
      {R"({"inspectorWidth":"x"})", "settings.patch.shape", ""},
      {R"({"autostartDefaulted":1})", "settings.patch.shape", ""},
      {R"({"locale":null})", "", "  \"locale\": null,\n"},
      {R"({"theme":"light"})", "", "  \"theme\": \"light\",\n"},
      {R"({"stillness":"full"})", "", "  \"stillness\": \"full\",\n"},
      {R"({"contrast":"high","x":2})", "", "  \"x\": 2\n"},
      {R"({"notificationCategories":{"notice":false}})", "",
       "\"notificationCategories\": {\n    \"notice\": false\n  }"},
  };
  for (const Case& c : cases) {
    auto store = load(R"({"locale":"de","notificationCategories":{"notice":true,"update":true}})");
    const std::string before = host_test::read_file(file());
    const auto answer = settings::settings_set(*store, object(c.patch));
    if (!c.error.empty()) {
      ASSERT_FALSE(answer.has_value()) << c.patch;
      EXPECT_EQ(answer.error(), (ortavo_app::ipc::ErrorPair{"E_INVALID_PARAMS", c.error}));
      EXPECT_EQ(host_test::read_file(file()), before) << c.patch;
      continue;
    }
    ASSERT_TRUE(answer.has_value()) << c.patch;
    const std::string saved = host_test::read_file(file());
    EXPECT_NE(saved.find(c.changed_member), std::string::npos) << saved;
    EXPECT_EQ(saved.find("contrast"), std::string::npos);
    EXPECT_EQ(*answer, settings::settings_get(*store));
  }
}

// `levels` arrays, one inside the other, around a number.
Value nested(int levels) {
  Value value = 1;
  for (int i = 0; i < levels; ++i) value = Value::array({std::move(value)});
  return value;
}

TEST_F(Settings, PatchThatCouldNotBeReadBackIsRefusedAndNothingIsWritten) {
  // A number beyond a double's range written out would become null, and a
  // value nested deeper than the reader takes would not read back: either
  // way the next start would lose every setting.
  const double huge = std::numeric_limits<double>::infinity();
  auto store = settings::settings_store_load(file());
  for (const Value::object_t& patch :
       {Value::object_t{{"supportPanelWidth", huge}}, Value::object_t{{"trafficSpeed", Value::array({1, -huge})}},
        Value::object_t{{"inspectorWidth", std::nan("")}}, Value::object_t{{"trafficFull", nested(128)}},
        Value::object_t{{"notificationCategories", Value{{"deep", nested(200)}}}}}) {
    const auto answer = settings::settings_set(*store, patch);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), (ortavo_app::ipc::ErrorPair{"E_INVALID_PARAMS", "settings.patch.shape"}));
  }
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(settings::settings_snapshot(*store), settings::UiSettings{});

  // As deep as the reader takes: saved, and read back at the next start.
  ASSERT_TRUE(settings::settings_set(*store, Value::object_t{{"trafficFull", nested(127)}}));
  EXPECT_EQ(settings::settings_snapshot(*settings::settings_store_load(file())).extra.at("trafficFull"), nested(127));
}

TEST_F(Settings, FailedWriteIsJournaledAndTheRecordStaysCurrent) {
  host_test::RecordingJournal recording(root() / "ui-journal.log");
  // A folder where the file should be: the rename over it fails.
  std::filesystem::create_directories(file() / "occupied");
  auto store = settings::settings_store_load(file());
  const auto answer = settings::settings_set(*store, object(R"({"theme":"dark"})"));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), (ortavo_app::ipc::ErrorPair{"E_IO", "settings.write"}));
  EXPECT_EQ(settings::settings_snapshot(*store).theme, "dark");
  EXPECT_EQ(host_test::read_file(root() / "ui-journal.log"),
            std::string(host_test::fixed_time) + " settings code=write_failed\r\n");
}

TEST_F(Settings, WithoutAFolderSavesLiveInMemory) {
  auto store = settings::settings_store_load(std::nullopt);
  const auto answer = settings::settings_set(*store, object(R"({"theme":"dark"})"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(settings::settings_snapshot(*store).theme, "dark");
  EXPECT_TRUE(std::filesystem::is_empty(root()));
}

}  // namespace
