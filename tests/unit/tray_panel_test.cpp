// The tray panel: the toggle rule with its generation and grace period (injected clock, requests run by the
// test), first appearance once measured, resizing, the window's own events, the fallback to the native menu,
// and placement against work areas on every edge and at mixed scales.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tray/panel.hpp"
#include "tray/placement.hpp"
#include "tray_fixtures.hpp"

namespace {

using namespace tray_test;
using namespace ortavo_app::tray::panel;
using namespace std::chrono_literals;

const IconRect icon_at{shell::PhysicalPosition{1788, 1048}, shell::PhysicalSize{24, 24}};

class Panel : public ::testing::Test {
 protected:
  FakeTray fake;
  void right_click() { toggle_tray_panel_at(*fake.app, 1800, 1060, icon_at); }
  std::shared_ptr<shell::FakeWindow> window() { return fake.app->fake_window("tray-panel"); }
  bool visible() { return window() && window()->state.visible; }
  void measured(double height = 300) {
    auto done = tray_panel_resize_to(*fake.app, *fake.tray, *window(), height);
    ASSERT_TRUE(done.has_value()) << done.error();
  }
  void focus_lost() {
    fake.app->send_window_event("tray-panel", {.kind = shell::WindowEventKind::focused, .focused = false});
  }
  PanelData data() {
    std::lock_guard lock(fake.tray->panel_data_lock);
    return fake.tray->panel;
  }
};

TEST_F(Panel, AppearsOnceMeasuredAndASecondClickHidesIt) {
  right_click();
  ASSERT_EQ(fake.requests.size(), 1u);
  fake.run_requests();
  ASSERT_TRUE(window());
  const auto& config = window()->config();
  EXPECT_FALSE(config.decorations);
  EXPECT_TRUE(config.always_on_top);
  EXPECT_TRUE(config.skip_taskbar);
  EXPECT_FALSE(config.visible);
  EXPECT_FALSE(config.focus);
  EXPECT_FALSE(config.resizable);
  EXPECT_EQ(config.url, "index.html");
  EXPECT_FALSE(visible()) << "not before the page has measured itself";
  EXPECT_TRUE(data().shown);

  measured(300);
  EXPECT_TRUE(visible());
  EXPECT_TRUE(window()->state.focused);
  EXPECT_EQ(window()->state.outer_position, (shell::PhysicalPosition{1580, 740}));
  EXPECT_EQ(window()->state.inner_size, (shell::PhysicalSize{340, 300}));

  // A resize of the visible panel only re-places it.
  fake.app->clear_log();
  measured(320);
  for (const auto& line : fake.app->log()) EXPECT_NE(line, "tray-panel.show");

  right_click();
  fake.run_requests();
  EXPECT_FALSE(visible());
  EXPECT_FALSE(data().shown);
}

TEST_F(Panel, TwoQuickClicksLeaveOnlyTheSecondToAct) {
  right_click();
  right_click();  // the first request has not started: the second is a show as well
  ASSERT_EQ(fake.requests.size(), 2u);
  fake.app->clear_log();
  fake.requests[0]();
  EXPECT_TRUE(fake.app->log().empty()) << "a newer click came first";
  fake.requests[1]();
  EXPECT_TRUE(window());
  EXPECT_TRUE(data().shown);
}

TEST_F(Panel, AClickThatTookTheFocusAwayHidesWithinTheGracePeriod) {
  right_click();
  fake.run_requests();
  measured();
  ASSERT_TRUE(visible());

  focus_lost();
  EXPECT_FALSE(visible());
  EXPECT_EQ(data().last_hidden, fake.clock);
  fake.clock += 149ms;
  right_click();
  fake.run_requests();
  EXPECT_FALSE(visible()) << "the same click that took the focus";

  fake.clock += 1ms;  // exactly 150 ms after the hide: no longer recent
  right_click();
  fake.run_requests();
  EXPECT_TRUE(visible());

  // A clock that went backwards counts as recent.
  focus_lost();
  fake.clock -= 10s;
  right_click();
  fake.run_requests();
  EXPECT_FALSE(visible());

  // Focus lost while hidden changes nothing, not even the instant.
  const auto hidden_at = data().last_hidden;
  fake.clock += 1h;
  focus_lost();
  EXPECT_EQ(data().last_hidden, hidden_at);
}

TEST_F(Panel, NeverMeasuredItStaysInvisibleAndTheNextClickHides) {
  right_click();
  fake.run_requests();
  EXPECT_FALSE(visible());
  right_click();
  fake.run_requests();
  EXPECT_FALSE(data().shown);
  right_click();
  fake.run_requests();
  EXPECT_TRUE(data().shown);
  EXPECT_FALSE(visible());
}

TEST_F(Panel, ResizeClampsTheHeightAndBelongsToThePanel) {
  right_click();
  fake.run_requests();
  struct Case {
    double height;
    double stored;
  };
  for (const Case c : {Case{120, 180}, Case{900, 600}, Case{333.5, 333.5}}) {
    measured(c.height);
    EXPECT_EQ(data().panel_height, c.stored);
  }
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    auto refused = tray_panel_resize_to(*fake.app, *fake.tray, *window(), bad);
    EXPECT_EQ(refused.error(), "tray height must be finite");
    EXPECT_EQ(data().panel_height, 333.5);
  }
  auto from_main = tray_panel_resize_to(*fake.app, *fake.tray, *fake.app->fake_window("main"), 300);
  EXPECT_EQ(from_main.error(), "this command belongs to the tray panel");
  auto hide_from_main = fake.app->invoke("main", "tray_panel_hide");
  EXPECT_EQ(std::get<shell::Rejected>(hide_from_main->last()).error, "this command belongs to the tray panel");

  // Hidden, a resize stores the height and re-places the window without showing it.
  auto hidden = fake.app->invoke("tray-panel", "tray_panel_hide");
  EXPECT_TRUE(std::holds_alternative<shell::Resolved>(hidden->last()));
  measured(250);
  EXPECT_FALSE(visible());
  EXPECT_EQ(window()->state.inner_size.height, 250u);
}

TEST_F(Panel, CloseRequestsHideAndTheSameWindowServesTheNextShow) {
  right_click();
  fake.run_requests();
  measured();
  const auto event = fake.app->send_window_event("tray-panel", {.kind = shell::WindowEventKind::close_requested});
  EXPECT_TRUE(event.close_prevented);
  EXPECT_FALSE(visible());
  auto same = window();
  right_click();
  fake.run_requests();
  EXPECT_EQ(window(), same);
  EXPECT_TRUE(visible());
}

TEST_F(Panel, ALeftClickHidesThePanelAndRevealsTheMainWindow) {
  right_click();
  fake.run_requests();
  measured();
  fake.icon->click({.button = shell::MouseButton::left, .state = shell::ButtonState::up});
  EXPECT_FALSE(visible());
  EXPECT_TRUE(fake.app->fake_window("main")->state.visible);
  // Presses and middle clicks do nothing.
  fake.icon->click({.button = shell::MouseButton::right, .state = shell::ButtonState::down});
  fake.icon->click({.button = shell::MouseButton::middle, .state = shell::ButtonState::up});
  EXPECT_TRUE(fake.requests.empty());
  fake.icon->click({.button = shell::MouseButton::right, .state = shell::ButtonState::up});
  EXPECT_EQ(fake.requests.size(), 1u);
}

TEST_F(Panel, AnIconWithoutAKnownPlaceIsPlacedAtTheCursor) {
  fake.icon->set_rect(std::nullopt);
  fake.icon->click({.button = shell::MouseButton::right, .state = shell::ButtonState::up, .x = 1500.7, .y = 1030.2});
  const auto rect = data().icon_rect.value();
  EXPECT_EQ(std::get<shell::PhysicalPosition>(rect.position), (shell::PhysicalPosition{1500, 1030}));
  EXPECT_EQ(std::get<shell::PhysicalSize>(rect.size), (shell::PhysicalSize{0, 0}));
}

TEST_F(Panel, TheThemeDecidesTheBackground) {
  struct Case {
    std::optional<std::string> theme;
    shell::Rgba background;
  };
  for (const Case& c :
       {Case{"light", {246, 247, 249, 255}}, Case{"Light", {11, 14, 19, 255}}, Case{std::nullopt, {11, 14, 19, 255}}}) {
    FakeTray fresh;
    TrayModel model = tray_model_default();
    if (c.theme) {
      model.panel = TrayPanelDetails{};
      model.panel->theme = *c.theme;
    }
    fresh.set_model(model);
    toggle_tray_panel_at(*fresh.app, 10, 10, icon_at);
    fresh.run_requests();
    const auto background = fresh.app->fake_window("tray-panel")->config().background.value();
    EXPECT_EQ(std::tie(background.r, background.g, background.b),
              std::tie(c.background.r, c.background.g, c.background.b))
        << c.theme.value_or("(no panel)");
  }
}

TEST_F(Panel, TheFirstFailureOpensTheNativeMenuAndThePanelIsNotUsedAgain) {
  fake.app->fail("build_window", "no window for you");
  right_click();
  fake.run_requests();
  EXPECT_TRUE(fake.tray->panel_unavailable);
  EXPECT_EQ(fake.icon->popups(), 1);
  EXPECT_TRUE(fake.icon->state().menu_on_right_click);
  EXPECT_FALSE(data().shown);
  right_click();
  EXPECT_TRUE(fake.requests.empty());
}

TEST(PanelPlacement, FloatsSaturateAndNaNGivesZero) {
  constexpr auto i32_max = std::numeric_limits<std::int32_t>::max();
  constexpr auto i32_min = std::numeric_limits<std::int32_t>::min();
  constexpr auto u32_max = std::numeric_limits<std::uint32_t>::max();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(round_to_i32(2.5), 3);
  EXPECT_EQ(round_to_i32(-2.5), -3);
  EXPECT_EQ(round_to_i32(1e20), i32_max);
  EXPECT_EQ(round_to_i32(-inf), i32_min);
  EXPECT_EQ(round_to_i32(std::nan("")), 0);
  EXPECT_EQ(round_to_u32(-5), 0u);
  EXPECT_EQ(round_to_u32(inf), u32_max);
  EXPECT_EQ(round_to_u32(10.5), 11u);
  EXPECT_EQ(truncate_to_i32(-1.9), -1);
  EXPECT_EQ(truncate_to_i32(3e10), i32_max);
  EXPECT_EQ(truncate_to_i32(std::nan("")), 0);
}

TEST(PanelPlacement, BesideTheIconAwayFromTheNearestEdge) {
  struct Case {
    const char* name;
    shell::PhysicalRect anchor, area;
    std::uint32_t w, h, m;
    shell::PhysicalRect expected;
  };
  const Case cases[] = {
      {"taskbar at the bottom", {1788, 1048, 24, 24}, {0, 0, 1920, 1040}, 340, 420, 8, {1580, 620, 340, 420}},
      {"taskbar at the left, scale 1.5", {12, 1500, 36, 36}, {72, 0, 2488, 1600}, 510, 450, 12, {72, 1150, 510, 450}},
      {"panel at the top", {1800, 4, 24, 24}, {0, 32, 1920, 1048}, 340, 420, 8, {1580, 36, 340, 420}},
      {"taskbar at the right", {1890, 500, 20, 20}, {0, 0, 1880, 1080}, 340, 420, 8, {1540, 300, 340, 420}},
      {"top and bottom tie: top wins, below the icon",
       {500, 490, 20, 20},
       {0, 0, 2000, 1000},
       100,
       100,
       8,
       {460, 518, 100, 100}},
      {"left and right tie: left wins, right of the icon",
       {490, 900, 20, 200},
       {0, 0, 1000, 2000},
       100,
       100,
       8,
       {518, 950, 100, 100}},
      {"taller than the work area: cut, at its top",
       {1788, 590, 24, 24},
       {0, 0, 1920, 600},
       340,
       900,
       8,
       {1580, 0, 340, 600}},
      {"a second monitor left of the first",
       {-100, 1050, 24, 24},
       {-1920, 0, 1920, 1040},
       340,
       420,
       8,
       {-340, 620, 340, 420}},
  };
  for (const auto& c : cases) EXPECT_EQ(tray_panel_rect_clamp(c.anchor, c.area, c.w, c.h, c.m), c.expected) << c.name;
}

TEST(PanelPlacement, OnTheClickedMonitorWithItsScale) {
  FakeTray fake({"main", "tray-panel"});
  auto& window = *fake.app->fake_window("tray-panel");
  const shell::Monitor left{"left", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0};
  const shell::Monitor right{"right", {1920, 0, 3200, 1800}, {1920, 0, 3200, 1760}, 1.25};
  fake.app->set_monitors({left, right});
  auto place = [&](std::optional<IconRect> rect, double x, double y, double height) {
    {
      std::lock_guard lock(fake.tray->panel_data_lock);
      fake.tray->panel.icon_rect = rect;
      fake.tray->panel.click_x = x, fake.tray->panel.click_y = y;
      fake.tray->panel.panel_height = height;
    }
    return tray_panel_position(*fake.app, window, *fake.tray);
  };

  fake.app->clear_log();
  EXPECT_EQ(place(std::nullopt, 0, 0, 420).error(), "tray position is unavailable");
  EXPECT_TRUE(fake.app->log().empty()) << "no monitor is asked for";

  // Scale 1.25 and height 333: 425 x 416, margin 10, on the right monitor's work area.
  ASSERT_TRUE(place(IconRect{shell::PhysicalPosition{5000, 1770}, shell::PhysicalSize{30, 30}}, 5010, 1780, 333));
  EXPECT_EQ(window.state.inner_size, (shell::PhysicalSize{425, 416}));
  EXPECT_EQ(window.state.outer_position, (shell::PhysicalPosition{4695, 1344}));

  // A logical icon rectangle is converted with the chosen monitor's scale.
  ASSERT_TRUE(place(IconRect{shell::LogicalPosition{4000, 1416}, shell::LogicalSize{24, 24}}, 5010, 1780, 420));
  EXPECT_EQ(window.state.outer_position, (shell::PhysicalPosition{4695, 1235}));

  // A click on no monitor, or a NaN one, falls back to the primary monitor.
  ASSERT_TRUE(place(icon_at, -50000, std::nan(""), 420));
  EXPECT_EQ(window.state.outer_position, (shell::PhysicalPosition{1580, 620}));

  fake.app->set_monitors({shell::Monitor{"odd", {0, 0, 100, 100}, {0, 0, 100, 100}, std::nan("")}});
  EXPECT_EQ(place(icon_at, 1, 1, 420).error(), "tray monitor scale is invalid");
  fake.app->set_monitors({shell::Monitor{"flat", {0, 0, 100, 100}, {0, 0, 100, 0}, 1.0}});
  EXPECT_EQ(place(icon_at, 1, 1, 420).error(), "tray work area is empty");
  fake.app->set_monitors({});
  EXPECT_EQ(place(icon_at, 1, 1, 420).error(), "tray monitor is unavailable");
}

TEST(PanelPlacement, TheWindowFrameGoesAroundTheContent) {
  FakeTray fake({"main", "tray-panel"});
  auto& window = *fake.app->fake_window("tray-panel");
  window.state.outer_size = {350, 450};
  window.state.inner_size = {340, 420};
  {
    std::lock_guard lock(fake.tray->panel_data_lock);
    fake.tray->panel.icon_rect = icon_at;
    fake.tray->panel.click_x = fake.tray->panel.click_y = 10;
  }
  ASSERT_TRUE(tray_panel_position(*fake.app, window, *fake.tray));
  EXPECT_EQ(window.state.inner_size, (shell::PhysicalSize{340, 420}));
  EXPECT_EQ(window.state.outer_position, (shell::PhysicalPosition{1570, 590}));
}

}  // namespace
