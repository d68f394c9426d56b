// Placing the main window: the clamp's geometry, fitting real (fake) windows on small and several monitors, the
// lowered minimum and its restoration, and the window commands.

#include <gtest/gtest.h>

#include <cmath>

#include "window_fixtures.hpp"

namespace {

using namespace window_test;
using ortavo_app::window::clamp_rect_to_monitor;
using ortavo_app::window::ClampedRect;

struct ClampCase {
  const char* name;
  shell::PhysicalRect outer;
  shell::PhysicalSize inner;
  shell::PhysicalRect work_area;
  double min_width, min_height, scale;
  ClampedRect expected;
};

TEST(ClampRect, GrowsAboutTheCentreWithinTheWorkArea) {
  const ClampCase cases[] = {
      {"already inside: nothing moves",
       {100, 90, 430, 860},
       {430, 860},
       {0, 0, 1920, 1040},
       360,
       600,
       1.0,
       {100, 90, 430, 860, 430, 860, 360, 600, false}},
      {"grown to the scaled minimum about its centre",
       {500, 300, 300, 500},
       {300, 500},
       {0, 0, 1920, 1040},
       360,
       600,
       1.25,
       {425, 175, 450, 750, 450, 750, 360, 600, false}},
      {"odd growth: the halving truncates towards zero",
       {500, 300, 301, 501},
       {301, 501},
       {0, 0, 1920, 1040},
       360,
       600,
       1.25,
       {426, 176, 450, 750, 450, 750, 360, 600, false}},
      {"grown about its centre, then pushed into the area",
       {20, 30, 300, 500},
       {300, 500},
       {0, 0, 1920, 1040},
       360,
       600,
       1.25,
       {0, 0, 450, 750, 450, 750, 360, 600, false}},
      {"too tall for the area: the minimum is lowered",
       {100, 40, 400, 600},
       {400, 600},
       {0, 0, 1280, 680},
       360,
       800,
       1.0,
       {100, 0, 400, 680, 400, 680, 360, 680, true}},
      {"wider than the area: cut and placed at its edge",
       {-50, 100, 2000, 500},
       {2000, 500},
       {0, 0, 1920, 1040},
       360,
       600,
       1.0,
       {0, 50, 1920, 600, 1920, 600, 360, 600, false}},
      {"past the right edge of a second monitor",
       {4400, 100, 430, 860},
       {430, 860},
       {1920, 0, 2560, 1400},
       360,
       600,
       1.0,
       {4050, 100, 430, 860, 430, 860, 360, 600, false}},
      {"left of a second monitor's area",
       {1800, -20, 430, 860},
       {430, 860},
       {1920, 0, 2560, 1400},
       360,
       600,
       1.0,
       {1920, 0, 430, 860, 430, 860, 360, 600, false}},
      {"the frame counts in the outer size, not in the minimum",
       {0, 0, 450, 900},
       {430, 860},
       {0, 0, 1280, 600},
       360,
       600,
       1.0,
       {0, 0, 450, 600, 430, 560, 360, 560, true}},
      {"lowered minimum at scale 2 is logical",
       {0, 0, 800, 1000},
       {800, 1000},
       {0, 0, 2560, 1000},
       360,
       600,
       2.0,
       {0, 0, 800, 1000, 800, 1000, 360, 500, true}},
      {"no work area: position and size stay",
       {10, 20, 430, 860},
       {430, 860},
       {0, 0, 0, 0},
       360,
       600,
       1.0,
       {10, 20, 430, 860, 430, 860, 360, 600, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clamp_rect_to_monitor(c.outer, c.inner, c.work_area, c.min_width, c.min_height, c.scale), c.expected)
        << c.name;
  }
}

TEST(ClampRect, ExtremeMinimumSaturatesInsteadOfWrapping) {
  const auto r = clamp_rect_to_monitor({0, 0, 430, 860}, {400, 800}, {0, 0, 1920, 1040}, 1e12, 600, 1.0);
  // The needed width saturates at the largest size, so the window takes the whole area width and the minimum
  // follows what is left for the page.
  EXPECT_EQ(r.width, 1920u);
  EXPECT_EQ(r.inner_width, 1890u);
  EXPECT_DOUBLE_EQ(r.min_width, 1890.0);
  EXPECT_TRUE(r.lowered);
}

class Placement : public ::testing::Test {
 public:
  FakeHost host;
  shell::FakeWindow& main = host.main();

  std::vector<std::string> fit(double min_width, double min_height) {
    host.app->clear_log();
    ortavo_app::window::fit_window_to_monitor(*host.app, main, min_width, min_height);
    return host.app->log();
  }
  void place(shell::PhysicalRect outer, const shell::Monitor& on) {
    main.state.outer_position = main.state.inner_position = {outer.x, outer.y};
    main.state.outer_size = main.state.inner_size = {outer.width, outer.height};
    main.state.monitor = on;
    main.state.scale_factor = on.scale_factor;
  }
};

TEST_F(Placement, LoweredMinimumIsSetAtEveryFitAndRestoredOnceOnATallerMonitor) {
  const auto small = monitor({0, 0, 1280, 720}, {0, 0, 1280, 680});
  const auto tall = monitor({1280, 0, 1920, 1200}, {1280, 0, 1920, 1160});
  place({100, 40, 400, 600}, small);

  auto log = fit(360, 800);
  EXPECT_TRUE(logged(log, "main.set_min_size 360x680"));
  EXPECT_TRUE(logged(log, "main.set_size 400x680"));
  EXPECT_TRUE(logged(log, "main.set_position 100,0"));
  EXPECT_EQ(log.back(), "main.show");
  EXPECT_EQ(ortavo_app::window::window_state(*host.app)->shrunk_min_size_labels(), std::vector<std::string>{"main"});

  // Still too small: lowered again, no resize.
  log = fit(360, 800);
  EXPECT_TRUE(logged(log, "main.set_min_size 360x680"));
  EXPECT_FALSE(logged(log, "main.set_size 400x680"));

  place({1400, 100, 400, 680}, tall);
  log = fit(360, 800);
  EXPECT_TRUE(logged(log, "main.set_min_size 360x800"));
  EXPECT_TRUE(logged(log, "main.set_size 400x800"));
  EXPECT_TRUE(ortavo_app::window::window_state(*host.app)->shrunk_min_size_labels().empty());

  log = fit(360, 800);
  for (const auto& entry : log) EXPECT_FALSE(entry.starts_with("main.set_")) << entry;
}

TEST_F(Placement, WindowOnItsOwnMonitorAmongSeveralIsKeptInThatMonitorsArea) {
  host.app->set_monitors(
      {monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}), monitor({1920, 0, 2560, 1440}, {1920, 40, 2560, 1400}, 1.5)});
  place({4300, 20, 600, 1200}, monitor({1920, 0, 2560, 1440}, {1920, 40, 2560, 1400}, 1.5));
  auto log = fit(360, 600);
  // 360 x 600 at 1.5 is 540 x 900: the window is big enough and only moves.
  EXPECT_TRUE(logged(log, "main.set_position 3880,40"));
  EXPECT_FALSE(logged(log, "main.set_size 600x1200"));
  EXPECT_EQ(main.state.outer_position, (shell::PhysicalPosition{3880, 40}));
}

TEST_F(Placement, MaximizedFullscreenOrMinimizedWindowIsNotClamped) {
  const auto small = monitor({0, 0, 1280, 720}, {0, 0, 1280, 680});
  for (auto flag :
       {&shell::FakeWindowState::maximized, &shell::FakeWindowState::fullscreen, &shell::FakeWindowState::minimized}) {
    place({-300, -300, 300, 500}, small);
    main.state.*flag = true;
    host.app->clear_log();
    ortavo_app::window::clamp_window_to_monitor(*host.app, main, 360, 600);
    for (const auto& entry : host.app->log()) EXPECT_FALSE(entry.starts_with("main.set_")) << entry;
    main.state.*flag = false;
  }
}

TEST_F(Placement, MinimizedWindowIsShownAndRestoredBeforeItIsClamped) {
  place({-100, 0, 430, 860}, monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}));
  main.state.minimized = true;
  auto log = fit(360, 600);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[1], "main.show");
  EXPECT_EQ(log[2], "main.unminimize");
  EXPECT_EQ(log.back(), "main.set_position 0,0");
}

TEST_F(Placement, UnreadableWindowIsShownButNeitherMovedNorResized) {
  struct Case {
    const char* name;
    std::function<void(Placement&)> spoil;
  };
  const Case cases[] = {
      {"no monitor", [](Placement& p) { p.main.state.monitor.reset(); }},
      {"zero scale", [](Placement& p) { p.main.state.scale_factor = 0; }},
      {"scale not a number", [](Placement& p) { p.main.state.scale_factor = std::nan(""); }},
      {"outer size unreadable", [](Placement& p) { p.host.app->fail("main.outer_size"); }},
      {"fullscreen question fails", [](Placement& p) { p.host.app->fail("main.is_fullscreen"); }},
  };
  for (const auto& c : cases) {
    place({-300, -300, 300, 500}, monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}));
    c.spoil(*this);
    auto log = fit(360, 600);
    host.app->clear_failures();
    for (const auto& entry : log) EXPECT_FALSE(entry.starts_with("main.set_")) << c.name << ": " << entry;
    EXPECT_TRUE(main.state.visible) << c.name;
  }
}

TEST(MainWindow, RevealShowsTheWebViewFitsToTheConfiguredMinimumAndFocuses) {
  FakeHost host;
  auto& main = host.main();
  main.state.outer_size = main.state.inner_size = {300, 500};
  main.state.web_view_visible = false;
  ortavo_app::window::reveal_main_window(*host.app);
  auto log = host.app->log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "main.show_web_view");
  EXPECT_TRUE(logged(log, "main.set_size 360x600"));
  EXPECT_EQ(log.back(), "main.set_focus");
  EXPECT_TRUE(main.state.visible && main.state.focused && main.state.web_view_visible);
}

TEST(MainWindow, HideHidesWithATrayIconAndMinimizesWithout) {
  for (bool tray : {true, false}) {
    FakeHost host({.tray = tray});
    auto& main = host.main();
    main.state.visible = true;
    EXPECT_EQ(ortavo_app::window::main_tray_exists(*host.app), tray);
    ortavo_app::window::hide_main_window(*host.app);
    EXPECT_EQ(main.state.visible, !tray) << tray;
    EXPECT_EQ(main.state.minimized, !tray) << tray;
    EXPECT_FALSE(main.state.web_view_visible) << tray;
  }
}

TEST(MainWindow, MissingMainWindowIsLeftAlone) {
  FakeHost host({.windows = {}});
  ortavo_app::window::reveal_main_window(*host.app);
  ortavo_app::window::hide_main_window(*host.app);
  EXPECT_TRUE(host.app->log().empty());
}

TEST(WindowCommands, HideAndRevealAnswerNullFromAnyWindowEvenWhenTheWindowRefuses) {
  FakeHost host({.windows = {main_config(), window_config("tray-panel", 360, 420)}});
  host.app->fail("main.show");
  EXPECT_EQ(resolution(host.app->invoke("tray-panel", "window_reveal")), "null");
  EXPECT_TRUE(host.main().state.focused);
  EXPECT_EQ(resolution(host.app->invoke("tray-panel", "window_hide")), "null");
  EXPECT_FALSE(host.main().state.web_view_visible);
}

TEST(WindowCommands, DisplayInfoDescribesTheCallersMonitor) {
  FakeHost host({.windows = {main_config(), window_config("support-1", 400, 600)}});
  host.window("support-1").state.monitor = monitor({1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}, 1.25);
  host.window("support-1").state.scale_factor = 1.25;
  EXPECT_EQ(resolution(host.app->invoke("support-1", "display_info")),
            R"({"scaleFactor":1.25,"monitorWidth":2560,"monitorHeight":1440})");

  host.main().state.monitor.reset();
  host.app->fail("main.scale_factor");
  EXPECT_EQ(resolution(host.app->invoke("main", "display_info")),
            R"({"scaleFactor":1.0,"monitorWidth":null,"monitorHeight":null})");

  host.main().state.monitor = monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
  host.app->fail("main.current_monitor");
  EXPECT_EQ(resolution(host.app->invoke("main", "display_info")),
            R"({"scaleFactor":1.0,"monitorWidth":null,"monitorHeight":null})");

  EXPECT_EQ(rejection(host.app->invoke("gone", "display_info")),
            R"("command display_info was not called from a window's web view")");
}

}  // namespace
