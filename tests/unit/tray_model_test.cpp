// The tray's model as the interface sends it and as the panel reads it back, the icon's glyphs, and the menu
// with its signature.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/json.hpp"
#include "shell/fake_shell.hpp"
#include "tray/glyphs.hpp"
#include "tray/menu.hpp"
#include "tray/model.hpp"

namespace {

namespace shell = ortavo::shell;
using namespace ortavo_app::tray;
using Json = nlohmann::json;

Json parse(std::string_view text) { return ortavo::json::parse(text)->value; }

const char* const full_panel = R"({"statusLabel":"On","detailLabel":"d","locationLabel":"Berlin",
  "settingsLabel":"S","locationsLabel":"L","hideLabel":"H","unavailableLabel":"No engine",
  "emptyFavoritesLabel":"E","theme":"light","reducedMotion":true})";

TEST(TrayModelDecode, FieldsByNameOrPositionWithDefaultsForTheRest) {
  struct Case {
    const char* name;
    std::string json;
    std::function<void(TrayModel&)> expected;  // applied to the default model
  };
  const Case cases[] = {
      {"empty object", "{}", [](TrayModel&) {}},
      {"empty array", "[]", [](TrayModel&) {}},
      {"icon only", R"({"icon":"protected"})", [](TrayModel& m) { m.icon = TrayIconState::protected_; }},
      {"three positions", R"(["failed","tip","traffic"])",
       [](TrayModel& m) {
         m.icon = TrayIconState::failed;
         m.tooltip = "tip";
         m.traffic_label = "traffic";
       }},
      {"a name differing in case is ignored", R"({"Tooltip":"x","unknown":1})", [](TrayModel&) {}},
      {"null panel is absent", R"({"panel":null})", [](TrayModel&) {}},
      {"favourite as a pair", R"({"favorites":[["de","Germany"]]})",
       [](TrayModel& m) {
         m.favorites = {{"de", "Germany", std::nullopt, std::nullopt}};
       }},
      {"favourite object with nulls", R"({"favorites":[{"id":"fr","label":"France","countryCode":null,"x":1}]})",
       [](TrayModel& m) {
         m.favorites = {{"fr", "France", std::nullopt, std::nullopt}};
       }},
      {"panel with only its required members", std::string(R"({"panel":)") + full_panel + "}",
       [](TrayModel& m) {
         m.panel = TrayPanelDetails{"On", "d",          "Berlin",     "S",          "L",          "H",     "No engine",
                                    "E",  std::nullopt, std::nullopt, std::nullopt, std::nullopt, "light", true};
       }},
  };
  for (const auto& c : cases) {
    auto decoded = tray_model_decode(parse(c.json));
    ASSERT_TRUE(decoded.has_value()) << c.name << ": " << decoded.error();
    TrayModel expected = tray_model_default();
    c.expected(expected);
    EXPECT_EQ(*decoded, expected) << c.name;
  }
}

TEST(TrayModelDecode, RefusesWrongKindsNamingWhatWasExpected) {
  struct Case {
    const char* name;
    std::string json;
    std::string message_part;
  };
  std::string too_long = "[\"working\"";
  for (int i = 0; i < 17; ++i) too_long += ",\"x\"";
  too_long += "]";
  const Case cases[] = {
      {"state in another case", R"({"icon":"Protected"})",
       "unknown variant `Protected`, expected one of `disconnected`"},
      {"state as a number", R"({"icon":2})", "icon"},
      {"null tooltip", R"({"tooltip":null})", "tooltip: invalid type: null"},
      {"number for a flag", R"({"canConnect":1})", "canConnect"},
      {"eighteen elements", too_long, "fewer elements in array"},
      {"not a record", "true", "struct TrayModel"},
      {"favourites null", R"({"favorites":null})", "favorites"},
      {"favourite of one element", R"({"favorites":[["de"]]})", "struct TrayLocation with 4 elements"},
      {"favourite without label", R"({"favorites":[{"id":"de"}]})", "missing field `label`"},
      {"empty panel", R"({"panel":{}})", "missing field `statusLabel`"},
      {"short panel array", R"({"panel":["a"]})", "struct TrayPanelDetails with 14 elements"},
  };
  for (const auto& c : cases) {
    auto decoded = tray_model_decode(parse(c.json));
    ASSERT_FALSE(decoded.has_value()) << c.name;
    EXPECT_NE(decoded.error().find(c.message_part), std::string::npos) << c.name << ": " << decoded.error();
  }
}

TEST(TrayModelJson, DefaultModelInFieldOrder) {
  EXPECT_EQ(serialize_tray_panel_model(tray_model_default()),
            R"({"icon":"unreachable","tooltip":"Ortavo","trafficLabel":"Нет данных","supportUnread":false,)"
            R"("openLabel":"Открыть Ortavo","connectLabel":"Подключить","disconnectLabel":"Отключить",)"
            R"("favoritesLabel":"Избранные","updateLabel":"Доступно обновление","websiteLabel":"Посетить сайт",)"
            R"("quitLabel":"Выход","canConnect":false,"canDisconnect":false,"favorites":[],)"
            R"("updateAvailable":false,"canApplyUpdate":false,"panel":null})");
}

TEST(TrayModelJson, AbsentFavouriteMembersAreLeftOutButThePanelWritesNull) {
  TrayModel model = tray_model_default();
  for (int i = 0; i < 8; ++i) model.favorites.push_back({"id" + std::to_string(i), "L\"" + std::to_string(i)});
  model.favorites[0].country_code = "DE";
  model.panel = TrayPanelDetails{"s", "d",   "l",          "S",      "L",          "H",    "U",
                                 "E", "loc", std::nullopt, "1 MB/s", std::nullopt, "dark", false};
  const std::string written = serialize_tray_panel_model(model);
  const Json read = parse(written);
  ASSERT_EQ(read["favorites"].size(), 8u) << "every favourite is written, not only five";
  EXPECT_EQ(read["favorites"][0], Json::parse(R"({"id":"id0","label":"L\"0","countryCode":"DE"})"));
  EXPECT_FALSE(read["favorites"][1].contains("countryCode"));
  EXPECT_TRUE(read["panel"]["countryCode"].is_null());
  EXPECT_EQ(read["panel"]["locationId"], "loc");
  EXPECT_NE(written.find(R"("panel":{"statusLabel":"s","detailLabel":"d",)"), std::string::npos);
  // What is written reads back to the same model.
  EXPECT_EQ(tray_model_decode(read).value(), model);
}

std::array<std::uint8_t, 4> pixel(const shell::TrayImage& image, int x, int y) {
  const auto* p = &image.rgba[(y * 32 + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(TrayGlyphs, TwelveGlyphsTransparentAwayFromTheirShapes) {
  fill_tray_glyph_cache();
  for (std::size_t i = 0; i < tray_icon_state_count; ++i) {
    for (bool badge : {false, true}) {
      const auto glyph = render_tray_icon(static_cast<TrayIconState>(i), badge);
      ASSERT_EQ(glyph.rgba.size(), 4096u);
      EXPECT_EQ(pixel(glyph, 0, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
      EXPECT_EQ(pixel(glyph, 31, 31), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
      EXPECT_EQ(glyph, render_tray_icon(static_cast<TrayIconState>(i), badge)) << "served from the cache";
    }
  }
  const auto protected_badge = render_tray_icon(TrayIconState::protected_, true);
  EXPECT_EQ(pixel(protected_badge, 25, 7), (std::array<std::uint8_t, 4>{255, 91, 91, 255})) << "the dot";
  EXPECT_EQ(pixel(protected_badge, 16, 25), (std::array<std::uint8_t, 4>{30, 255, 170, 255})) << "a filled shield";
  EXPECT_EQ(pixel(protected_badge, 14, 20), (std::array<std::uint8_t, 4>{0, 0, 0, 255})) << "the check mark";
  EXPECT_EQ(pixel(protected_badge, 25, 12), (std::array<std::uint8_t, 4>{26, 26, 26, 255}))
      << "the ring over the shield's corner";
  // The slash of "unreachable" reaches past the outline.
  EXPECT_GT(pixel(render_tray_icon(TrayIconState::unreachable, false), 6, 25)[3], 0);
  EXPECT_EQ(pixel(render_tray_icon(TrayIconState::disconnected, false), 16, 16)[3], 0) << "an empty outline";
}

TEST(TrayGlyphs, TheTrayImageWinsAndTheGlyphStandsInWhenItCannotBeDecoded) {
  const std::vector<std::uint8_t> png(16, 1);
  const shell::TrayImage picture{32, 32, std::vector<std::uint8_t>(4096, 9)};
  const TrayImageDecoder decodes = [&](std::span<const std::uint8_t>) { return std::optional(picture); };
  const TrayImageDecoder fails = [](std::span<const std::uint8_t>) -> std::optional<shell::TrayImage> { return {}; };
  const TrayImageDecoder wrong = [](std::span<const std::uint8_t>) {
    return std::optional(shell::TrayImage{32, 32, std::vector<std::uint8_t>(10)});
  };
  EXPECT_EQ(tray_icon_image(png, decodes, TrayIconState::protected_, true), picture);
  EXPECT_EQ(tray_icon_image(png, decodes, TrayIconState::failed, false), picture);
  EXPECT_EQ(tray_icon_image(png, fails, TrayIconState::protected_, true),
            render_tray_icon(TrayIconState::protected_, true));
  EXPECT_EQ(tray_icon_image(png, wrong, TrayIconState::protected_, true), std::nullopt)
      << "decoded but not something the tray can show: no picture";
}

std::vector<std::string> ids(const std::vector<shell::MenuEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.kind == shell::MenuEntry::Kind::separator ? "-" : e.id);
  return out;
}

TEST(TrayMenu, ItemsFollowTheModel) {
  TrayModel model = tray_model_default();
  EXPECT_EQ(ids(tray_menu_entries(model)),
            (std::vector<std::string>{"tray:traffic", "-", "tray:open", "-", "tray:connect", "tray:disconnect",
                                      "tray:favorites", "-", "tray:website", "tray:quit"}));
  const auto plain = tray_menu_entries(model);
  EXPECT_FALSE(plain[0].enabled);
  EXPECT_FALSE(plain[6].enabled) << "an empty favourites submenu is disabled";

  model.can_apply_update = true;
  EXPECT_EQ(tray_menu_entries(model).size(), 10u) << "no update item without an available update";
  model.update_available = true;
  model.can_apply_update = false;
  auto with_update = tray_menu_entries(model);
  ASSERT_EQ(with_update[7].id, "tray:update");
  EXPECT_FALSE(with_update[7].enabled);

  for (int i = 0; i < 7; ++i) model.favorites.push_back({"c:" + std::to_string(i), "L" + std::to_string(i)});
  const auto favorites = tray_menu_entries(model)[6];
  EXPECT_TRUE(favorites.enabled);
  ASSERT_EQ(favorites.children.size(), 5u);
  EXPECT_EQ(favorites.children[2].id, "tray:loc:c:2");
}

TEST(TrayMenu, SignatureChangesOnlyWithTheMenuAndToldApartListsDiffer) {
  const TrayModel base = [] {
    TrayModel m = tray_model_default();
    for (int i = 0; i < 6; ++i) m.favorites.push_back({"id" + std::to_string(i), "L" + std::to_string(i)});
    return m;
  }();
  const std::string signature = tray_menu_signature(base);
  auto changed = [&](const std::function<void(TrayModel&)>& change) {
    TrayModel m = base;
    change(m);
    return tray_menu_signature(m) != signature;
  };
  EXPECT_FALSE(changed([](TrayModel& m) { m.traffic_label = "3 MB"; }));
  EXPECT_FALSE(changed([](TrayModel& m) { m.tooltip = "x"; }));
  EXPECT_FALSE(changed([](TrayModel& m) { m.favorites[5].label = "sixth"; }));
  EXPECT_FALSE(changed([](TrayModel& m) { m.favorites[0].country_code = "DE"; }));
  EXPECT_TRUE(changed([](TrayModel& m) { m.favorites[1].label = "second"; }));
  EXPECT_TRUE(changed([](TrayModel& m) { m.can_apply_update = true; }));

  // Lists that read alike once joined with "=" and U+001F must still differ.
  auto with = [](std::vector<TrayLocation> favorites) {
    TrayModel m = tray_model_default();
    m.favorites = std::move(favorites);
    return tray_menu_signature(m);
  };
  EXPECT_NE(with({{"a=b", "c"}}), with({{"a", "b=c"}}));
  EXPECT_NE(with({{"a",
                   "b\x1f"
                   "c=d"}}),
            with({{"a", "b"}, {"c", "d"}}));
  TrayModel labels = tray_model_default();
  labels.open_label = "x\x1fy";
  labels.connect_label = "";
  TrayModel shifted = tray_model_default();
  shifted.open_label = "x";
  shifted.connect_label = "y";
  EXPECT_NE(tray_menu_signature(labels).substr(0, 20), tray_menu_signature(shifted).substr(0, 20));
}

TEST(TrayMenu, ChoicesBecomeTrayCommandsToTheMainWindowOnly) {
  auto app = shell::FakeApplication::create();
  for (const char* label : {"main", "tray-panel"}) (void)app->build_window({.label = label});
  int website = 0;
  const TrayMenuActions actions{[&] { ++website; }};
  app->clear_log();
  for (const char* id : {"tray:connect", "tray:loc:de:fra:1", "tray:loc:", "tray:traffic", "tray:favorites", "x"})
    on_tray_menu_event(*app, id, actions);
  on_tray_menu_event(*app, "tray:website", actions);
  EXPECT_EQ(website, 1);
  std::vector<std::string> emitted;
  for (const auto& line : app->log())
    if (line.starts_with("emit_to")) emitted.push_back(line);
  EXPECT_EQ(emitted, (std::vector<std::string>{
                         R"(emit_to main tray-command {"command":"connect"})",
                         R"(emit_to main tray-command {"command":"location","locationId":"de:fra:1"})",
                         R"(emit_to main tray-command {"command":"location","locationId":""})",
                     }));
}

}  // namespace
