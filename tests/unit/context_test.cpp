#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "context.hpp"
#include "shell/assets.hpp"
#include "shell/capabilities.hpp"

namespace {

using namespace ortavo_app;
using ortavo::shell::EmbeddedAsset;

const context::AppContext& the_context() {
  static const context::AppContext built = context::build_context_entry(context::embedded_assets());
  return built;
}

const ortavo::shell::WindowConfig* window(std::string_view label) {
  for (const auto& config : the_context().config.windows)
    if (config.label == label) return &config;
  return nullptr;
}

// directive -> its sources, from "name source source; name source ...".
std::map<std::string, std::vector<std::string>> parse_policy(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> directives;
  std::stringstream all(policy);
  std::string directive;
  while (std::getline(all, directive, ';')) {
    std::stringstream words(directive);
    std::string name, source;
    if (!(words >> name)) continue;
    EXPECT_FALSE(directives.contains(name)) << "directive given twice: " << name;
    auto& sources = directives[name];
    while (words >> source) sources.push_back(source);
  }
  return directives;
}

TEST(Context, NamesVersionAndIdentifier) {
  const auto& config = the_context().config;
  EXPECT_EQ(config.product_name, "Ortavo");
  EXPECT_EQ(config.app_name, "Ortavo.App");
  EXPECT_EQ(config.version, "1.0.106");
  EXPECT_EQ(the_context().semantic_version, (context::SemanticVersion{1, 0, 106}));
  EXPECT_EQ(config.identifier.size(), 18u);
  EXPECT_EQ(config.identifier, context::application_identifier());
  EXPECT_EQ(config.assets.data(), context::embedded_assets().data());
}

TEST(Context, MainIsTheOnlyWindowHiddenUndecoratedAndCentred) {
  ASSERT_EQ(the_context().config.windows.size(), 1u);
  const auto* main = window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->url, "index.html");
  EXPECT_EQ(main->title, "Ortavo");
  EXPECT_EQ(main->width, 430);
  EXPECT_EQ(main->height, 860);
  EXPECT_EQ(main->min_width, 360.0);
  EXPECT_EQ(main->min_height, 600.0);
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(main->decorations);
  EXPECT_TRUE(main->center);
  EXPECT_FALSE(main->x.has_value());
  EXPECT_FALSE(main->y.has_value());
  EXPECT_TRUE(main->resizable && main->minimizable && main->maximizable && main->closable);
  EXPECT_TRUE(main->focus);
  EXPECT_FALSE(main->always_on_top || main->skip_taskbar);
  ASSERT_TRUE(main->background.has_value());
  EXPECT_EQ(std::tie(main->background->r, main->background->g, main->background->b, main->background->a),
            std::make_tuple(11, 14, 19, 255));
}

TEST(Context, PolicyAdmitsOnlyTheOwnOriginTheBridgeTheIpcOriginsAndTheSupportHost) {
  const auto directives = parse_policy(the_context().config.content_security_policy);
  const std::string host = context::support_policy_source();
  const std::map<std::string, std::vector<std::string>> expected{
      {"default-src", {"'self'"}},
      {"script-src", {"'self'"}},
      {"connect-src",
       {"'self'", std::string(ortavo::shell::bridge_origin), "ipc:", "http://ipc.localhost", "https://ipc.localhost",
        "https://" + host, "wss://" + host}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:", "blob:"}},
      {"font-src", {"'self'", "data:"}},
      {"worker-src", {"'self'", "blob:"}},
  };
  EXPECT_EQ(directives, expected);
  const std::string name(context::support_host());
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name.find_first_of(" ;*'"), std::string::npos);
  // Only a stand-in build opens the host's every port, and only it brings a certificate of its own.
  EXPECT_EQ(host == name + ":*", context::support_stand_in_certificate().has_value());
  if (auto pem = context::support_stand_in_certificate()) {
    EXPECT_EQ(name, "localhost");
    EXPECT_TRUE(pem->starts_with("-----BEGIN CERTIFICATE-----"));
  } else {
    EXPECT_EQ(host, name);
  }
}

TEST(Context, TheWebViewsReachOnlyTheSupportOriginOnTheNetwork) {
  using ortavo::shell::NetworkOrigin;
  const std::string name(context::support_host());
  if (context::support_stand_in_certificate()) {
    // The stand-in's own port, as its starter names it; nothing at all without one.
    EXPECT_EQ(context::support_network_origins("4443"), (std::vector<NetworkOrigin>{{name, 4443}}));
    for (const std::optional<std::string>& bad :
         {std::optional<std::string>{}, {""}, {"0"}, {"65536"}, {"44x"}, {"-1"}})
      EXPECT_EQ(context::support_network_origins(bad), std::vector<NetworkOrigin>{}) << bad.value_or("(unset)");
  } else {
    // A release build takes no port from outside.
    const auto origins = context::support_network_origins("4443");
    ASSERT_EQ(origins.size(), 1u);
    EXPECT_TRUE(name.starts_with(origins[0].host));
    EXPECT_EQ(origins[0].port == 443, name.find(':') == std::string::npos);
  }
}

TEST(Context, CapabilitiesByWindowLabel) {
  const auto& sets = the_context().config.capabilities;
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].identifier, "default");
  EXPECT_EQ(sets[1].identifier, "tray-panel");

  struct Case {
    std::string_view label, permission;
    bool admitted;
  };
  const Case cases[] = {
      {"main", "window.minimize", true},
      {"main", "window.toggle_maximize", true},
      {"main", "window.is_maximized", true},
      {"main", "window.start_dragging", true},
      {"main", "window.internal_toggle_maximize", true},
      {"main", "emitTo", true},
      {"support-0f8fad5b-d9cb-469f-a165-70867728950e", "window.minimize", true},
      {"support-0f8fad5b-d9cb-469f-a165-70867728950e", "listen", true},
      {"supportx", "window.minimize", false},
      {"supportx", "listen", false},
      {"Main", "listen", false},
      {"tray-panel", "listen", true},
      {"tray-panel", "unlisten", true},
      {"tray-panel", "emit", false},
      {"tray-panel", "window.minimize", false},
      {"tray-panel", "window.start_dragging", false},
      {"main", "window.close", false},
      {"main", "window.hide", false},
      {"main", "window.set_size", false},
      {"main", "notification.notify", false},
      {"main", "opener.open_url", false},
      {"unknown", "listen", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ortavo::shell::is_permitted(sets, c.label, c.permission), c.admitted) << c.label << " / " << c.permission;
}

TEST(Context, EveryEmbeddedFileDecodesAndIsFoundByItsExactPath) {
  const auto assets = context::embedded_assets();
  ASSERT_FALSE(assets.empty());
  std::set<std::string_view> paths;
  for (const EmbeddedAsset& asset : assets) {
    SCOPED_TRACE(std::string(asset.path));
    EXPECT_TRUE(asset.path.starts_with("/"));
    EXPECT_FALSE(asset.mime_type.empty());
    EXPECT_TRUE(paths.insert(asset.path).second) << "path given twice";
    const auto decoded = ortavo::shell::decode_brotli(asset.brotli);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text;
    EXPECT_EQ(ortavo::shell::find_asset(assets, asset.path), &asset);
  }

  const auto* page = ortavo::shell::find_asset(assets, "/index.html");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->mime_type, "text/html");
  const auto html = ortavo::shell::decode_brotli(page->brotli);
  ASSERT_TRUE(html.has_value());
  EXPECT_NE(std::string(html->begin(), html->end()).find("id=\"root\""), std::string::npos);

  for (std::string_view missing : {"/INDEX.HTML", "index.html", "/index.html/", "/", "", "/assets/none.js"})
    EXPECT_EQ(ortavo::shell::find_asset(assets, missing), nullptr) << missing;
}

TEST(Context, ScriptsAndStylesCarryTheirMimeTypes) {
  for (const EmbeddedAsset& asset : context::embedded_assets()) {
    if (asset.path.ends_with(".js")) {
      EXPECT_EQ(asset.mime_type, "text/javascript") << asset.path;
    }
    if (asset.path.ends_with(".css")) {
      EXPECT_EQ(asset.mime_type, "text/css") << asset.path;
    }
  }
}

TEST(Context, TrayPictureIsA32By32RgbaPng) {
  const auto png = context::embedded_icon("tray-32");
  ASSERT_GE(png.size(), 33u);
  const std::vector<std::uint8_t> signature_and_header{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0,  13, 'I',
                                                       'H',  'D', 'R', 0,   0,    0,    32,   0,    0, 0, 32, 8,  6};
  EXPECT_TRUE(std::equal(signature_and_header.begin(), signature_and_header.end(), png.begin()));
  EXPECT_EQ(png[28], 0) << "interlaced";
  EXPECT_TRUE(context::embedded_icon("tray-33").empty());
}

TEST(Context, DefaultWindowIconIsAnOpaqueRoundedSquare) {
  const auto& icon = the_context().default_window_icon;
  ASSERT_EQ(icon.width, 16u);
  ASSERT_EQ(icon.height, 16u);
  ASSERT_EQ(icon.rgba.size(), 1024u);
  const auto alpha = [&](int x, int y) { return icon.rgba[(y * 16 + x) * 4 + 3]; };
  for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}}) EXPECT_EQ(alpha(x, y), 0);
  for (auto [x, y] : {std::pair{8, 8}, {0, 8}, {8, 0}, {15, 8}, {8, 15}}) EXPECT_EQ(alpha(x, y), 255);
}

}  // namespace
