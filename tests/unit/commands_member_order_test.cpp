// The members of every host answer whose record has a defined order, read from the raw text the page receives:
// a record written as a sorted map would pass any test that parses it first.

#include <gtest/gtest.h>

#include "autostart.hpp"
#include "desktop_services.hpp"
#include "outbox.hpp"
#include "platform/file_dialog.hpp"
#include "platform/process_table.hpp"
#include "platform/registry.hpp"
#include "programs/programs.hpp"
#include "settings.hpp"
#include "tray_fixtures.hpp"
#include "window_fixtures.hpp"

namespace {

using namespace window_test;
using Json = ortavo::json::Value;
namespace table = ortavo::platform::process_table;

constexpr const char* id_a = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* id_b = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

struct ListedTable : table::ProcessTable {
  std::vector<table::RunningProcess> list() override { return {{"Code.exe", 7}, {"code.exe", 8}, {"zeta.exe", 9}}; }
  std::optional<std::filesystem::path> image_path(std::uint32_t) override { return std::nullopt; }
};

class MemberOrder : public host_test::TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    host.register_bridge().bridge->store_service_info(
        {.service_version = "2.4.1", .service_os = "windows", .role = "user", .seq = 41, .contract_version = 3});
    ASSERT_TRUE(host.app->manage(ortavo_app::settings::settings_store_load(root() / "ui-settings.json")));
    ASSERT_TRUE(
        host.app->manage(ortavo_app::autostart::autostart_new(std::filesystem::path("/opt/ortavo"), &registry)));

    const auto outbox = root() / "support-outbox.json";
    host_test::write_file(outbox, Json{{"messages",
                                        {{{"clientMsgId", id_a},
                                          {"threadId", id_b},
                                          {"op", "send"},
                                          {"body", "hi"},
                                          {"status", "failed"},
                                          {"createdAt", 5},
                                          {"seq", 2}}}}}
                                      .dump());
    ASSERT_TRUE(host.app->manage(std::make_shared<ortavo_app::outbox::Outbox>(ortavo_app::outbox::Outbox{outbox})));

    auto programs = std::make_shared<ortavo_app::programs::Programs>();
    programs->processes = &processes;
    programs->paths_file = root() / "program-paths.json";
    programs->pick_file = [](ortavo::shell::Window*) { return std::filesystem::path("/opt/tools/Tool.EXE"); };
    ASSERT_TRUE(host.app->manage(programs));

    auto desktop = std::make_shared<ortavo_app::desktop_services::DesktopServices>();
    desktop->dialogs = dialogs;
    ASSERT_TRUE(host.app->manage(desktop));
    host_test::write_file(root() / "a.txt", "hello");
    host_test::write_file(root() / "p.png", "PNG");
  }

  FakeHost host;
  ortavo::platform::registry::MemoryRegistry registry;
  ListedTable processes;
  std::shared_ptr<ortavo::platform::file_dialog::FakeFileDialogs> dialogs =
      std::make_shared<ortavo::platform::file_dialog::FakeFileDialogs>();
};

TEST_F(MemberOrder, EveryRecordReachesThePageInItsDefinedOrder) {
  struct Row {
    const char* command;
    Json args;
    std::optional<std::filesystem::path> chosen;  // the dialog's answer, for the file commands
    std::string expected;
    bool whole = true;  // false: the answer begins so (the rest is the record's own long tail)
  };
  const Row rows[] = {
      {"service_hello",
       Json::object(),
       {},
       R"({"contractVersion":3,"serviceVersion":"2.4.1","serviceOs":"windows","role":"user","seq":41})"},
      {"api_config", Json::object(), {}, R"({"websiteUrl":")", false},
      {"display_info", Json::object(), {}, R"({"scaleFactor":1.0,"monitorWidth":1920,"monitorHeight":1080})"},
      {"settings_get", Json::object(), {}, R"({"version":1,"theme":)", false},
      {"autostart_get", Json::object(), {}, R"({"supported":true,"registered":false})"},
      {"autostart_set", Json{{"enabled", true}}, {}, R"({"supported":true,"registered":true})"},
      {"running_apps", Json::object(), {}, R"([{"name":"code.exe","instances":2},{"name":"zeta.exe","instances":1}])"},
      {"pick_program", Json::object(), {}, R"({"chosen":true,"name":"tool.exe","program":true})"},
      {"outbox_take",
       Json::object(),
       {},
       R"([{"clientMsgId":")" + std::string(id_a) + R"(","threadId":")" + id_b +
           R"(","op":"send","subject":null,"body":"hi","attachmentIds":[],"commandName":null,"commandArgs":null,)"
           R"("status":"failed","createdAt":5,"attempts":0,"failureCode":null,"retryAt":null,"seq":2,)"
           R"("replyToSeq":null}])"},
      {"open_text_file", Json::object(), root() / "a.txt", R"({"chosen":true,"fileName":"a.txt","text":"hello"})"},
      {"save_file", Json{{"suggestedName", "b.txt"}, {"text", "x"}}, root() / "b.txt",
       R"({"chosen":true,"fileName":"b.txt","text":""})"},
      {"open_attachment", Json::object(), root() / "p.png", R"({"chosen":true,"fileName":"p.png","size":3})"},
      {"power_status",
       Json::object(),
       {},
       R"({"pluggedIn":true,"batteryPercent":null,"saverOn":false,"graphicsRenderer":null})"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    if (row.chosen) dialogs->choose(*row.chosen);
    const std::string text = resolution(host.app->invoke("main", row.command, row.args));
    if (row.whole)
      EXPECT_EQ(text, row.expected);
    else
      EXPECT_TRUE(text.starts_with(row.expected)) << text;
  }
}

TEST(TrayPanelModelOrder, TheTrayPanelReceivesItsModelInFieldOrder) {
  tray_test::FakeTray fake({"main", "tray-panel"});
  const std::string text = resolution(fake.app->invoke("tray-panel", "tray_panel_get_model"));
  EXPECT_TRUE(text.starts_with(R"({"icon":"unreachable","tooltip":"Ortavo","trafficLabel":)")) << text;
  EXPECT_TRUE(text.ends_with(R"("updateAvailable":false,"canApplyUpdate":false,"panel":null})")) << text;
}

}  // namespace
