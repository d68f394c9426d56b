// The checks every menu and tray service makes, and the tray fake's click rules that host tests rely on.
#include <gtest/gtest.h>

#include "shell/menu.hpp"
#include "shell/tray.hpp"

namespace {

using namespace ortavo::shell;

TEST(MenuDescription, ItemIdsMustBeUniqueAcrossSubmenus) {
  struct Case {
    const char* name;
    std::vector<MenuEntry> entries;
    bool valid;
  };
  const Case cases[] = {
      {"plain",
       {MenuEntry::item("a", "A"), MenuEntry::separator(), MenuEntry::separator(), MenuEntry::item("b", "B")},
       true},
      {"twice", {MenuEntry::item("a", "A"), MenuEntry::item("a", "again")}, false},
      {"inside a submenu",
       {MenuEntry::item("a", "A"), MenuEntry::submenu("s", "S", true, {MenuEntry::item("a", "A")})},
       false},
      {"submenu id taken by an item", {MenuEntry::submenu("s", "S", false, {}), MenuEntry::item("s", "S")}, false},
      {"empty submenu", {MenuEntry::submenu("s", "S", false, {})}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate_menu(c.entries).has_value(), c.valid) << c.name;
    FakeMenuService service;
    EXPECT_EQ(service.create_menu(c.entries).has_value(), c.valid) << c.name;
    EXPECT_EQ(service.menus().size(), c.valid ? 1u : 0u) << c.name;
  }
}

TEST(TrayImageCheck, FourBytesForEveryPixel) {
  struct Case {
    std::uint32_t width, height;
    std::size_t bytes;
    bool valid;
  };
  for (const auto& c : {Case{32, 32, 4096, true}, Case{16, 16, 1024, true}, Case{32, 32, 4095, false},
                        Case{32, 32, 3072, false}, Case{0, 0, 0, false}, Case{0, 32, 0, false}}) {
    const TrayImage image{c.width, c.height, std::vector<std::uint8_t>(c.bytes)};
    EXPECT_EQ(validate_tray_image(image).has_value(), c.valid) << c.width << "x" << c.height << " " << c.bytes;
  }
}

TEST(FakeTray, ClicksReachTheHandlerAndOpenTheMenuOnlyWhereSwitchedOn) {
  FakeTrayService service;
  FakeMenuService menus;
  std::vector<TrayIconEvent> events;
  TrayIconOptions options;
  options.id = "main";
  options.menu = *menus.create_menu({MenuEntry::item("tray:quit", "Quit")});
  options.menu_on_left_click = false;
  options.on_icon_event = [&](const TrayIconEvent& event) { events.push_back(event); };
  ASSERT_TRUE(service.create_tray(options).has_value());
  EXPECT_FALSE(service.create_tray(options).has_value()) << "the id is taken";
  auto icon = service.icon("main");

  const auto release = [](MouseButton button) {
    return TrayIconEvent{TrayIconEvent::Kind::click, button, ButtonState::up, 5, 6, {}, {}};
  };
  icon->click(release(MouseButton::left));
  EXPECT_EQ(icon->popups(), 0);
  icon->click(release(MouseButton::right));
  EXPECT_EQ(icon->popups(), 1);
  ASSERT_TRUE(icon->set_show_menu_on_right_click(false).has_value());
  icon->click(release(MouseButton::right));
  EXPECT_EQ(icon->popups(), 1);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].id, "main");
  EXPECT_EQ(events[2].rect, *icon->rect());

  icon->fail("set_show_menu_on_right_click");
  EXPECT_FALSE(icon->set_show_menu_on_right_click(true).has_value());
  EXPECT_TRUE(icon->set_show_menu_on_right_click(true).has_value()) << "a failure is for one call";
  icon->set_rect(std::nullopt);
  EXPECT_EQ(icon->popup_menu().error().text, tray_rect_unknown_text);

  service.fail_next_create("refused");
  options.id = "other";
  EXPECT_EQ(service.create_tray(options).error().text, "refused");
  EXPECT_EQ(service.tray_by_id("other"), nullptr);
}

}  // namespace
