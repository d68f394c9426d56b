// The command table: exact names, the shell's decoding texts, the tray panel's gate on service commands, main
// against task commands, and the inline commands.

#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "ipc/secrets.hpp"
#include "journal.hpp"
#include "settings.hpp"
#include "window_fixtures.hpp"

namespace {

using namespace window_test;
namespace commands = ortavo_app::commands;
using Json = ortavo::json::Value;

struct Name {
  std::string_view name;
  bool in_table;  // false: its handler arrives with later work, so the shell does not find it yet
};

// Every command of the interface, in its order.
constexpr std::array<Name, 54> interface_commands{{
    {"ipc_call", true},
    {"subscribe_events", true},
    {"service_link", true},
    {"service_hello", true},
    {"proxy_credentials", true},
    {"ownserver_traffic", true},
    {"ownserver_probe", true},
    {"ownserver_grant_revoke", true},
    {"ownserver_grant_issue", true},
    {"ownserver_erase", true},
    {"ownserver_deploy", true},
    {"ownserver_credential_save", true},
    {"auth_sign_up", true},
    {"auth_password", true},
    {"app_version", true},
    {"toast", true},
    {"open_url", true},
    {"webview2_present", true},
    {"api_config", true},
    {"quit_confirmed", true},
    {"quit_request", true},
    {"window_hide", true},
    {"window_reveal", true},
    {"display_info", true},
    {"support_window_open", true},
    {"support_window_pin", true},
    {"support_window_close", true},
    {"settings_get", true},
    {"settings_set", true},
    {"journal_write", true},
    {"deep_link_take", true},
    {"outbox_take", true},
    {"outbox_migrated", true},
    {"open_website", true},
    {"open_checkout", true},
    {"save_file", true},
    {"save_attachment_file", true},
    {"open_text_file", true},
    {"open_key_file", true},
    {"open_attachment", true},
    {"take_attachment", true},
    {"power_status", true},
    {"clipboard_ephemeral", true},
    {"killswitch_elevated", true},
    {"autostart_get", true},
    {"autostart_set", true},
    {"running_apps", true},
    {"pick_program", true},
    {"app_icons", true},
    {"tray_panel_get_model", true},
    {"tray_panel_command", true},
    {"tray_panel_hide", true},
    {"tray_panel_resize", true},
    {"tray_update", true},
}};

std::vector<std::string> near_misses(std::string_view name) {
  std::string upper(name), capital(name), hyphen(name);
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
  std::vector<std::string> misses = {upper, capital, std::string(name) + " ", " " + std::string(name),
                                     std::string(name.substr(0, name.size() - 1))};
  if (auto at = hyphen.find('_'); at != std::string::npos) {
    hyphen[at] = '-';
    misses.push_back(hyphen);
  }
  return misses;
}

std::string not_found(std::string_view name) { return Json("Command " + std::string(name) + " not found").dump(); }

constexpr const char* forbidden =
    R"({"code":"E_FORBIDDEN","message":"window.service_control_forbidden","unsupported":false,"updateRequired":false})";

TEST(CommandTable, FindsExactlyItsRowsByExactName) {
  for (const auto& [name, in_table] : interface_commands) {
    const auto* row = commands::find_command(name);
    EXPECT_EQ(row != nullptr, in_table) << name;
    if (row) {
      EXPECT_EQ(row->name, name);
    }
    for (const auto& miss : near_misses(name)) EXPECT_EQ(commands::find_command(miss), nullptr) << miss;
  }
  // No row outside the interface's commands, and none twice.
  for (const auto& row : commands::command_table()) {
    EXPECT_EQ(std::ranges::count(interface_commands, row.name, &Name::name), 1) << row.name;
    EXPECT_EQ(std::ranges::count(commands::command_table(), row.name, &commands::CommandRow::name), 1) << row.name;
  }
}

TEST(CommandTable, ServiceCommandsAreTasksOfTheBridgesHandlers) {
  const auto* call = commands::find_command("ipc_call");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->mode, commands::Mode::task);
  EXPECT_EQ(call->task, &ipc::handle_ipc_call);
  ASSERT_EQ(ipc::secrets::records().size(), 10u);
  for (const auto& record : ipc::secrets::records()) {
    const auto* row = commands::find_command(record.command);
    ASSERT_NE(row, nullptr) << record.command;
    EXPECT_EQ(row->mode, commands::Mode::task) << record.command;
    EXPECT_EQ(row->task, &ipc::secrets::handle_secret_command) << record.command;
  }
  for (const auto& row : commands::command_table())
    EXPECT_EQ(row.mode == commands::Mode::main, row.main != nullptr && row.task == nullptr) << row.name;
}

TEST(CommandTable, TheShellAnswersNearMissesAndWaitingRowsAsNotFound) {
  FakeHost host;
  for (std::string name : {"Ipc_call", "settings_get ", "window-hide", "APP_VERSION", "toast ", "Tray_update"})
    EXPECT_EQ(rejection(host.app->invoke("main", name)), not_found(name)) << name;

  // Not a command: handed back untouched.
  bool answered = false;
  shell::Invocation invocation(host.app, "main", "quit-request", Json::object(),
                               shell::Responder([&](shell::Outcome) { answered = true; }));
  EXPECT_FALSE(commands::invoke_handler(invocation, {}));
  EXPECT_FALSE(answered);
  EXPECT_FALSE(invocation.responder().answered());
  EXPECT_FALSE(host.app->exit_code());
}

class Decoding : public host_test::TempFolder {
 protected:
  void register_states() {
    host.register_bridge();
    store = ortavo_app::settings::settings_store_load(root() / "ui-settings.json");
    journal = std::make_shared<ortavo_app::journal::Journal>(root() / "ui-journal.log");
    ASSERT_TRUE(host.app->manage(store));
    ASSERT_TRUE(host.app->manage(journal));
  }

  FakeHost host;
  std::shared_ptr<ortavo_app::settings::SettingsStore> store;
  std::shared_ptr<ortavo_app::journal::Journal> journal;
};

TEST_F(Decoding, FailuresAnswerTheShellsTextsAndChangeNothing) {
  struct Case {
    const char* command;
    shell::InvokeBody body;
    std::string label;
    std::string expected;  // the plain text, or its beginning when it ends in the JSON reader's message
    bool exact = true;
  };
  const Case cases[] = {
      {"subscribe_events", Json::object(), "main",
       "invalid args `onEvent` for command `subscribe_events`: command subscribe_events missing required key "
       "onEvent"},
      {"subscribe_events", Json{{"onEvent", "__CHANNEL__:99"}}, "main",
       "invalid args `onEvent` for command `subscribe_events`: the value does not name a channel of the calling "
       "page"},
      {"subscribe_events", Json{{"onEvent", "__CHANNEL__:1"}}, "gone",
       "command subscribe_events was not called from a window's web view"},
      {"settings_set", Json::object(), "main",
       "invalid args `patch` for command `settings_set`: command settings_set missing required key patch"},
      {"settings_set", Json{{"patch", Json::array({1})}}, "main",
       "invalid args `patch` for command `settings_set`: ", false},
      {"settings_set", Json{{"patch", nullptr}}, "main", "invalid args `patch` for command `settings_set`: ", false},
      {"journal_write", Json{{"event", 5}}, "main", "invalid args `event` for command `journal_write`: ", false},
      {"journal_write", Json{{"event", "quit"}, {"fields", Json::array()}}, "main",
       "invalid args `fields` for command `journal_write`: ", false},
      {"journal_write", shell::RawBody{{1, 2, 3}, {}}, "main",
       "command journal_write expected a value for key event but the IPC call used a bytes payload"},
  };
  register_states();
  for (const auto& c : cases) {
    auto answer = rejection(host.app->invoke(c.label, c.command, c.body));
    ASSERT_FALSE(answer.empty()) << c.command;
    const auto text = Json::parse(answer).get<std::string>();
    if (c.exact)
      EXPECT_EQ(text, c.expected) << c.command;
    else
      EXPECT_TRUE(text.starts_with(c.expected) && text.size() > c.expected.size()) << text;
  }
  EXPECT_TRUE(host.bridge->queued().empty());
  EXPECT_FALSE(std::filesystem::exists(root() / "ui-journal.log"));
  EXPECT_FALSE(std::filesystem::exists(root() / "ui-settings.json"));
}

TEST_F(Decoding, MissingStatesAreNamedByTheirArgumentNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"service_link", "bridge"}, {"service_hello", "bridge"}, {"subscribe_events", "bridge"},
      {"settings_get", "store"},  {"settings_set", "store"},   {"journal_write", "journal"},
  };
  for (const auto& [command, state] : cases)
    EXPECT_EQ(rejection(host.app->invoke("main", command, Json{{"patch", Json::object()}, {"event", "quit"}})),
              Json(shell::missing_state_text(state, command)).dump())
        << command;
}

TEST_F(Decoding, HostModulesAnswerThroughTheirRows) {
  register_states();
  // The record reaches the page in its own field order, not sorted by name.
  const std::string record_head = R"({"version":1,"theme":"dark","locale":null,"launchAtLogin":false,)";
  auto set = host.app->invoke("main", "settings_set", Json{{"patch", {{"theme", "dark"}}}});
  EXPECT_TRUE(resolution(set).starts_with(record_head)) << resolution(set);
  EXPECT_EQ(Json::parse(resolution(set)).at("theme"), "dark");
  const std::string got = resolution(host.app->invoke("main", "settings_get"));
  EXPECT_TRUE(got.starts_with(record_head)) << got;
  EXPECT_EQ(rejection(host.app->invoke("main", "settings_set", Json{{"patch", {{"version", 1}}}})),
            R"({"code":"E_INVALID_PARAMS","message":"settings.version.readonly"})");

  EXPECT_EQ(rejection(host.app->invoke("main", "journal_write", Json{{"event", "nope"}})),
            R"({"code":"E_INVALID_PARAMS","message":"journal.event.unknown"})");
  EXPECT_EQ(resolution(host.app->invoke("main", "journal_write", Json{{"event", "quit"}, {"fields", nullptr}})),
            "null");
  EXPECT_TRUE(host_test::read_file(root() / "ui-journal.log").ends_with(" quit\r\n"));
}

TEST(ServiceCommands, TrayPanelMayNotSubscribeOrCallTheService) {
  FakeHost host(
      {.windows = {main_config(), window_config("tray-panel", 360, 420), window_config("tray-panelx", 100, 100)}});
  auto& bridge = host.register_bridge();

  (void)host.app->make_channel("tray-panel");
  EXPECT_EQ(rejection(host.app->invoke("tray-panel", "subscribe_events", Json{{"onEvent", "__CHANNEL__:1"}})),
            forbidden);
  EXPECT_TRUE(bridge.queued().empty());

  // A label that merely begins like the panel's passes.
  auto other_channel = host.app->make_channel("tray-panelx");
  EXPECT_EQ(resolution(host.app->invoke("tray-panelx", "subscribe_events",
                                        Json{{"onEvent", "__CHANNEL__:" + std::to_string(other_channel->id())}})),
            "null");
  auto first = host.app->make_channel("main");
  auto second = host.app->make_channel("main");
  for (const auto& channel : {first, second})
    EXPECT_EQ(
        resolution(host.app->invoke("main", "subscribe_events", Json{{"onEvent", {{"__channel", channel->id()}}}})),
        "null");
  auto queued = bridge.queued();
  ASSERT_EQ(queued.size(), 3u);
  const std::pair<std::string, std::shared_ptr<shell::FakeChannel>> expected[] = {
      {"tray-panelx", other_channel}, {"main", first}, {"main", second}};
  for (std::size_t i = 0; i < queued.size(); ++i) {
    const auto* subscribe = std::get_if<ipc::subscription::Subscribe>(&queued[i]);
    ASSERT_NE(subscribe, nullptr);
    EXPECT_EQ(subscribe->label, expected[i].first);
    EXPECT_EQ(subscribe->channel, expected[i].second);
  }

  // The task commands refuse the panel too.
  auto call = host.app->invoke("tray-panel", "ipc_call", Json{{"op", "status"}});
  auto secret = host.app->invoke("tray-panel", "auth_password",
                                 Json{{"request", {{"email", "a@example.org"}, {"password", "secret"}}}});
  host.run_tasks();
  EXPECT_EQ(rejection(call), forbidden);
  EXPECT_EQ(rejection(secret), forbidden);
}

TEST(Dispatch, MainCommandsAnswerInsideTheCallAndTaskCommandsOnTheRuntime) {
  FakeHost host;
  host.register_bridge();
  const auto main_thread = std::this_thread::get_id();
  struct Seen {
    std::optional<std::thread::id> thread;
    std::optional<shell::Outcome> outcome;
  };
  auto dispatch = [&](std::string command, Json args, Seen& seen) {
    shell::Invocation invocation(host.app, "main", std::move(command), std::move(args),
                                 shell::Responder([&seen](shell::Outcome outcome) {
                                   seen.thread = std::this_thread::get_id();
                                   seen.outcome = std::move(outcome);
                                 }));
    commands::CommandRuntime runtime;
    runtime.tasks = host.tasks.get_executor();
    return commands::invoke_handler(invocation, runtime);
  };

  Seen link;
  ASSERT_TRUE(dispatch("service_link", Json::object(), link));
  ASSERT_TRUE(link.outcome);
  EXPECT_EQ(link.thread, main_thread);
  EXPECT_EQ(std::get<shell::Resolved>(*link.outcome).value, "disconnected");

  // The task decodes its own arguments: even the missing "op" is found on the runtime.
  Seen call;
  ASSERT_TRUE(dispatch("ipc_call", Json::object(), call));
  EXPECT_FALSE(call.outcome);
  host.run_tasks();
  ASSERT_TRUE(call.outcome);
  EXPECT_NE(call.thread, main_thread);
  EXPECT_EQ(std::get<shell::Rejected>(*call.outcome).error,
            "invalid args `op` for command `ipc_call`: command ipc_call missing required key op");
}

TEST(InlineCommands, AnswerWhatTheHostKnowsAtTheMomentOfTheCall) {
  for (std::optional<bool> present : {std::optional<bool>(), std::optional<bool>(true), std::optional<bool>(false)}) {
    HostOptions options;
    if (present) options.webview2_present = [value = *present] { return value; };
    FakeHost host(std::move(options));
    EXPECT_EQ(resolution(host.app->invoke("support-1", "webview2_present")),
              present.value_or(false) ? "true" : "false");
    EXPECT_EQ(resolution(host.app->invoke("main", "app_version")), R"("1.0.106")");
  }

  FakeHost host;
  auto& bridge = host.register_bridge();
  EXPECT_EQ(resolution(host.app->invoke("main", "service_link")), R"("disconnected")");
  EXPECT_EQ(resolution(host.app->invoke("main", "service_hello")), "null");
  bridge.bridge->store_service_info(
      {.service_version = "2.4.1", .service_os = "windows", .role = "user", .seq = 41, .contract_version = 3});
  EXPECT_EQ(resolution(host.app->invoke("main", "service_hello")),
            R"({"contractVersion":3,"serviceVersion":"2.4.1","serviceOs":"windows","role":"user","seq":41})");
}

}  // namespace
