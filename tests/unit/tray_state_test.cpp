// The tray's refreshes (only what changed is applied), the order of refreshes under concurrent updates, and the
// tray commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "common/json.hpp"
#include "tray/glyphs.hpp"
#include "tray_fixtures.hpp"

namespace {

using namespace tray_test;
using ortavo::ipc::LinkState;
using Json = nlohmann::json;

TrayModel ready_model() {
  TrayModel m = tray_model_default();
  m.icon = TrayIconState::disconnected;
  m.can_connect = true;
  for (int i = 0; i < 6; ++i) m.favorites.push_back({"id" + std::to_string(i), "L" + std::to_string(i)});
  return m;
}

TEST(TrayRefresh, AppliesOnlyWhatChanged) {
  FakeTray fake;
  fake.set_model(ready_model());
  tray_refresh(*fake.tray, *fake.app);
  auto first = fake.icon->calls();
  EXPECT_EQ(std::count(first.begin(), first.end(), "set_icon"), 1);
  EXPECT_EQ(std::count(first.begin(), first.end(), "set_menu"), 1);
  EXPECT_EQ(std::count(first.begin(), first.end(), "set_tooltip"), 0) << "the tooltip is still the default";

  struct Step {
    const char* name;
    std::function<void(TrayModel&)> change;
    std::vector<std::string> calls;  // on the icon
  };
  const Step steps[] = {
      {"the same model again", [](TrayModel&) {}, {}},
      {"only the traffic line", [](TrayModel& m) { m.traffic_label = "2 MB"; }, {}},
      {"only the sixth favourite", [](TrayModel& m) { m.favorites[5].label = "x"; }, {}},
      {"a new tooltip", [](TrayModel& m) { m.tooltip = "Ortavo: on"; }, {"set_tooltip"}},
      {"the second favourite", [](TrayModel& m) { m.favorites[1].label = "y"; }, {"set_menu"}},
      {"the badge", [](TrayModel& m) { m.support_unread = true; }, {"set_icon"}},
  };
  TrayModel model = ready_model();
  for (const auto& step : steps) {
    const auto before = fake.icon->calls().size();
    const auto menus_before = fake.menus->menus().size();
    step.change(model);
    fake.set_model(model);
    tray_refresh(*fake.tray, *fake.app);
    const auto calls = fake.icon->calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()), step.calls)
        << step.name;
    EXPECT_EQ(fake.menus->menus().size() - menus_before, step.calls == std::vector<std::string>{"set_menu"} ? 1u : 0u)
        << step.name;
  }
  // The traffic line was changed in place on the menu of its time, and the new menu carries the newest text.
  EXPECT_EQ(fake.menu()->entries()[0].text, "2 MB");
  EXPECT_EQ(fake.icon->state().icon, render_tray_icon(TrayIconState::disconnected, true));
}

TEST(TrayRefresh, AMenuThatCannotBeBuiltKeepsTheOldOneAndIsNotTriedAgain) {
  FakeTray fake;
  auto old_menu = fake.menu();
  TrayModel model = ready_model();
  fake.menus->fail_next_create();
  fake.set_model(model);
  tray_refresh(*fake.tray, *fake.app);
  EXPECT_EQ(fake.menu(), old_menu);
  const auto built = fake.menus->menus().size();
  tray_refresh(*fake.tray, *fake.app);
  EXPECT_EQ(fake.menus->menus().size(), built);
}

TEST(TrayUpdate, TheMainWindowsModelWithTheLinkDownOverride) {
  FakeTray fake({"main", "tray-panel", "support-0c0a6b4e-51f6-4a43-9f3e-2a4c3e0c1d10"});
  TrayModel sent = ready_model();
  sent.panel = TrayPanelDetails{"On", "", "", "S", "L", "H", "Engine away", "", "id1", {}, {}, {}, "dark", false};
  const Json model = ortavo::json::parse(serialize_tray_panel_model(sent))->value;

  // A support window has no say; the tray panel is refused; a malformed model is an argument error.
  auto support =
      fake.app->invoke("support-0c0a6b4e-51f6-4a43-9f3e-2a4c3e0c1d10", "tray_update", Json{{"model", model}});
  EXPECT_TRUE(std::holds_alternative<shell::Resolved>(support->last()));
  EXPECT_FALSE(fake.tray->model_received());
  auto panel = fake.app->invoke("tray-panel", "tray_update", Json{{"model", model}});
  EXPECT_EQ(std::get<shell::Rejected>(panel->last()).error, "the tray panel cannot replace its own model");
  auto malformed = fake.app->invoke("main", "tray_update", Json{{"model", {{"icon", "Protected"}}}});
  EXPECT_TRUE(std::get<shell::Rejected>(malformed->last())
                  .error.get<std::string>()
                  .starts_with("invalid args `model` for command `tray_update`: icon: unknown variant"));
  EXPECT_EQ(fake.tray->icon(), TrayIconState::unreachable);

  // With no bridge the link counts as disconnected: the override is stored, shown and pushed to the panel.
  fake.app->clear_log();
  auto stored = fake.app->invoke("main", "tray_update", Json{{"model", model}});
  EXPECT_TRUE(std::holds_alternative<shell::Resolved>(stored->last()));
  EXPECT_TRUE(fake.tray->model_received());
  const TrayModel now = tray_panel_model_snapshot(*fake.tray);
  EXPECT_EQ(now.icon, TrayIconState::unreachable);
  EXPECT_FALSE(now.can_connect);
  EXPECT_FALSE(now.panel);
  EXPECT_EQ(now.tooltip, "Ortavo \u2014 Engine away");
  EXPECT_EQ(now.traffic_label, "Engine away");
  EXPECT_EQ(now.favorites, sent.favorites);
  EXPECT_EQ(fake.icon->state().tooltip, "Ortavo \u2014 Engine away");
  const auto log = fake.app->log();
  const auto pushed =
      std::ranges::find_if(log, [](const std::string& l) { return l.starts_with("emit_to tray-panel"); });
  ASSERT_NE(pushed, log.end());
  EXPECT_NE(pushed->find(R"("panel":null)"), std::string::npos);

  auto read = fake.app->invoke("tray-panel", "tray_panel_get_model");
  EXPECT_EQ(Json::parse(std::get<shell::ResolvedText>(read->last()).json)["tooltip"], "Ortavo \u2014 Engine away");
  auto from_main = fake.app->invoke("main", "tray_panel_get_model");
  EXPECT_EQ(std::get<shell::Rejected>(from_main->last()).error, "this command belongs to the tray panel");
}

TEST(TrayLinkState, RefreshesRunOnTheMainThreadInArrivalOrder) {
  FakeTray fake;
  fake.app->hold_main_work();
  const std::vector<std::pair<LinkState, std::optional<std::string>>> steps = {
      {LinkState::Ready, "connecting"},   {LinkState::Ready, "connected"}, {LinkState::Connecting, "connected"},
      {LinkState::Ready, "reconnecting"}, {LinkState::Ready, "failed"},    {LinkState::Ready, std::nullopt}};

  // Two threads post at once; nothing reaches the icon until the main thread takes the work.
  const auto before = fake.icon->calls().size();
  auto post = [&](int rounds) {
    for (int i = 0; i < rounds; ++i)
      for (const auto& [link, tunnel] : steps) tray_apply_link_state(fake.tray, *fake.app, link, tunnel);
  };
  std::thread a(post, 50), b(post, 50);
  std::size_t drained = 0;
  while (drained < 2 * 50 * steps.size()) drained += fake.app->drain_main();
  a.join();
  b.join();
  drained += fake.app->drain_main();
  EXPECT_EQ(drained, 2 * 50 * steps.size());
  EXPECT_GT(fake.icon->calls().size(), before);

  // Whatever interleaving the threads took, what the icon shows is the model as it stands.
  const TrayModel now = tray_panel_model_snapshot(*fake.tray);
  EXPECT_EQ(now.icon, TrayIconState::disconnected);
  EXPECT_EQ(fake.icon->state().icon, render_tray_icon(now.icon, false));
  EXPECT_EQ(fake.icon->state().tooltip, now.tooltip);

  // One poster's changes apply in its order: the last one wins.
  tray_apply_link_state(fake.tray, *fake.app, LinkState::Ready, "connecting");
  tray_apply_link_state(fake.tray, *fake.app, LinkState::Ready, "connected");
  EXPECT_EQ(fake.tray->icon(), TrayIconState::protected_) << "on the main thread itself the change is at once";
  std::thread c([&] {
    tray_apply_link_state(fake.tray, *fake.app, LinkState::Ready, "failed");
    tray_apply_link_state(fake.tray, *fake.app, LinkState::Ready, "reconnecting");
  });
  c.join();
  EXPECT_EQ(fake.tray->icon(), TrayIconState::protected_) << "not yet taken by the main thread";
  fake.app->drain_main();
  EXPECT_EQ(fake.tray->icon(), TrayIconState::degraded);
  EXPECT_EQ(fake.icon->state().icon, render_tray_icon(TrayIconState::degraded, false));
}

TEST(TrayPanelPush, SendsOnlyTheModelsThatChangeWhatThePanelShows) {
  FakeTray fake({"main", "tray-panel"});
  TrayModel model = ready_model();
  model.icon = TrayIconState::protected_;
  model.panel = TrayPanelDetails{"On", "",    "Amsterdam", "S",      "L",      "H",    "Away",
                                 "",   "id1", "NL",        "1 kB/s", "2 kB/s", "dark", false};
  const auto pushes = [&] {
    std::vector<std::string> sent;
    for (const auto& line : fake.app->log())
      if (line.starts_with("emit_to tray-panel tray-panel-model ")) sent.push_back(line);
    fake.app->clear_log();
    return sent.size();
  };
  struct Step {
    const char* name;
    std::function<void(TrayModel&)> change;
    std::size_t pushes;
  };
  const Step steps[] = {
      {"the first model", [](TrayModel&) {}, 1},
      {"the same model again", [](TrayModel&) {}, 0},
      {"the menu's traffic totals", [](TrayModel& m) { m.traffic_label = "Down 2 MB"; }, 0},
      {"the tooltip, the badge and the website item",
       [](TrayModel& m) {
         m.tooltip = "Ortavo: on";
         m.support_unread = true;
         m.website_label = "Site";
       },
       0},
      {"a new download rate", [](TrayModel& m) { m.panel->download_speed = "3 kB/s"; }, 1},
      {"a new upload rate", [](TrayModel& m) { m.panel->upload_speed = "4 kB/s"; }, 1},
      {"no rates at all", [](TrayModel& m) { m.panel->download_speed = m.panel->upload_speed = std::nullopt; }, 1},
      {"the status", [](TrayModel& m) { m.panel->status_label = "Off"; }, 1},
      {"a favourite's latency", [](TrayModel& m) { m.favorites[0].latency_label = "12 ms"; }, 1},
      {"the icon", [](TrayModel& m) { m.icon = TrayIconState::degraded; }, 1},
      {"no panel details", [](TrayModel& m) { m.panel.reset(); }, 1},
  };
  for (const auto& step : steps) {
    step.change(model);
    fake.set_model(model);
    tray_panel_push_model(*fake.app, *fake.tray);
    EXPECT_EQ(pushes(), step.pushes) << step.name;
  }

  // A push the page did not get is tried again with the next model, though the panel's part is the same.
  fake.app->fail("emit_to", "the page is gone", 1);
  model.icon = TrayIconState::protected_;
  fake.set_model(model);
  tray_panel_push_model(*fake.app, *fake.tray);
  EXPECT_EQ(pushes(), 1u);
  model.traffic_label = "Down 3 MB";
  fake.set_model(model);
  tray_panel_push_model(*fake.app, *fake.tray);
  const auto log = fake.app->log();
  EXPECT_EQ(pushes(), 1u);
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find(R"("trafficLabel":"Down 3 MB")"), std::string::npos) << "the whole current model goes";

  // The engine's link going away changes what the panel shows, and the model goes at once.
  tray_apply_link_state(fake.tray, *fake.app, LinkState::Connecting, std::nullopt);
  EXPECT_EQ(pushes(), 1u);
  tray_apply_link_state(fake.tray, *fake.app, LinkState::Connecting, std::nullopt);
  EXPECT_EQ(pushes(), 0u);
}

TEST(TrayPanelPush, AWindowThatComesBackGetsTheNextModelThoughNothingChanged) {
  FakeTray fake({"main", "tray-panel"});
  fake.set_model(ready_model());
  tray_panel_push_model(*fake.app, *fake.tray);
  (void)fake.app->window("tray-panel")->destroy();
  ASSERT_FALSE(fake.app->window("tray-panel"));
  tray_panel_push_model(*fake.app, *fake.tray);
  (void)fake.app->build_window({.label = "tray-panel", .visible = false});
  fake.app->clear_log();
  tray_panel_push_model(*fake.app, *fake.tray);
  const auto log = fake.app->log();
  EXPECT_EQ(std::ranges::count_if(log, [](const std::string& l) { return l.starts_with("emit_to tray-panel"); }), 1);
}

struct PanelCommandCase {
  const char* name;
  std::function<void(TrayModel&)> model;
  std::string command;
  std::optional<std::string> location;
  std::string outcome;           // "" for null, else the refusal
  std::vector<std::string> did;  // hide, reveal, and the commands sent, in order
};

TEST(TrayPanelCommand, ChecksEveryRequestAgainstTheCurrentModel) {
  const auto up = [](TrayModel& m) {
    m.icon = TrayIconState::protected_;
    m.can_disconnect = true;
    m.panel = TrayPanelDetails{};
    m.panel->location_id = "id0";
  };
  const PanelCommandCase cases[] = {
      {"open", {}, "open", {}, "", {"hide", "reveal"}},
      {"settings", {}, "settings", {}, "", {"hide", "reveal", "settings"}},
      {"locations", {}, "locations", {}, "", {"hide", "reveal", "locations"}},
      {"connect with a location id",
       [](TrayModel& m) { m.can_connect = true; },
       "connect",
       "id0",
       "unexpected location for tray command",
       {}},
      {"unknown with a location id", {}, "Open", "id0", "unexpected location for tray command", {}},
      {"connect without a current location reveals first",
       [](TrayModel& m) { m.can_connect = true; },
       "connect",
       {},
       "",
       {"hide", "reveal", "connect"}},
      {"connect with a current location stays",
       [](TrayModel& m) {
         m.can_connect = true;
         m.panel = TrayPanelDetails{};
         m.panel->location_id = "id1";
       },
       "connect",
       {},
       "",
       {"connect"}},
      {"connect not allowed", {}, "connect", {}, "tray action is unavailable", {}},
      {"disconnect", up, "disconnect", {}, "", {"disconnect"}},
      {"update not appliable",
       [](TrayModel& m) { m.update_available = true; },
       "update",
       {},
       "tray action is unavailable",
       {}},
      {"update",
       [](TrayModel& m) { m.update_available = m.can_apply_update = true; },
       "update",
       {},
       "",
       {"hide", "reveal", "update"}},
      {"the current location while protected", up, "location", "id0", "", {}},
      {"another favourite while protected", up, "location", "id2", "", {"hide", "reveal", "location:id2"}},
      {"the sixth favourite", up, "location", "id5", "tray action is unavailable", {}},
      {"a favourite while disconnected",
       [](TrayModel& m) {
         m.icon = TrayIconState::disconnected;
         m.can_connect = true;
       },
       "location",
       "id3",
       "",
       {"location:id3"}},
      {"a favourite while working",
       [](TrayModel& m) {
         m.icon = TrayIconState::working;
         m.can_disconnect = true;
       },
       "location",
       "id3",
       "tray action is unavailable",
       {}},
      {"location without an id", up, "location", {}, "tray action is unavailable", {}},
      {"empty command", {}, "", {}, "tray action is unavailable", {}},
      {"eight letters", {}, "settingz", {}, "tray action is unavailable", {}},
  };
  for (const auto& c : cases) {
    FakeTray fake({"main", "tray-panel"});
    TrayModel model = ready_model();
    model.can_connect = false;
    if (c.model) c.model(model);
    fake.set_model(model);
    fake.app->clear_log();
    auto done = tray_panel_action(*fake.app, *fake.tray, "tray-panel", c.command, c.location);
    EXPECT_EQ(done ? std::string() : done.error(), c.outcome) << c.name;
    std::vector<std::string> did;
    for (const auto& line : fake.app->log()) {
      if (line == "tray-panel.hide") did.push_back("hide");
      if (line == "main.set_focus") did.push_back("reveal");
      if (line.starts_with("emit_to main tray-command ")) {
        const Json payload = Json::parse(line.substr(26));
        did.push_back(payload["command"].get<std::string>() +
                      (payload.contains("locationId") ? ":" + payload["locationId"].get<std::string>() : ""));
      }
    }
    EXPECT_EQ(did, c.did) << c.name;
  }
  FakeTray fake({"main", "tray-panel"});
  EXPECT_EQ(tray_panel_action(*fake.app, *fake.tray, "main", "open", {}).error(),
            "this command belongs to the tray panel");
  fake.app->fail("emit_to", "the page is gone");
  EXPECT_EQ(tray_panel_action(*fake.app, *fake.tray, "tray-panel", "settings", {}).error(), "the page is gone");
}

}  // namespace
