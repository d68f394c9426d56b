// The allow rule for web addresses, the opening through the desktop's opener, and the website and checkout
// addresses with their file and environment sources.

#include <gtest/gtest.h>

#include "api_config.hpp"
#include "platform/process.hpp"
#include "shell/notifications.hpp"

namespace {

namespace api = ortavo_app::api_config;

struct AddressCase {
  const char* name;
  std::string_view url;
  bool allowed;
};

TEST(AllowRule, AdmitsHttpsAnywhereAndPlainHttpOnlyToThisMachine) {
  const AddressCase cases[] = {
      {"https host", "https://example.com", true},
      {"https port path query fragment", "https://example.com:8443/a/b?c=d#e", true},
      {"https upper-case scheme", "HTTPS://example.com", false},
      {"other scheme", "ftp://example.com", false},
      {"javascript", "javascript://example.com", false},
      {"no separator", "https:example.com", false},
      {"nothing after separator", "https://", false},
      {"empty authority before path", "https:///path", false},
      {"empty bracket pair", "https://[]/", false},
      {"https empty host after user", "https://user@/x", false},
      {"https empty host before port", "https://:443/", false},
      {"http localhost", "http://localhost", true},
      {"http localhost port path query", "http://localhost:5173/app?x=1", true},
      {"http loopback v4", "http://127.0.0.1:8080/", true},
      {"http loopback v6", "http://[::1]:8080/", true},
      {"http v6 without brackets", "http://::1/", false},
      {"http remote", "http://example.com/", false},
      {"http upper-case localhost", "http://LOCALHOST/", false},
      {"http user before localhost", "http://user:secret@localhost/", true},
      {"localhost as a subdomain", "http://localhost.evil.example/", false},
      {"localhost as the user", "http://localhost@evil.example/", false},
      {"localhost as a later user part", "http://localhost@a@evil.example/", false},
      {"blank inside", "https://example.com/a b", false},
      {"tab inside", "https://example.com/\ta", false},
      {"line feed inside", "https://example.com/\n", false},
      {"DEL inside", "https://example.com/\x7f", false},
      {"double quote inside", "https://example.com/\"-x", false},
      {"NUL inside", std::string_view("https://example.com/\0x", 22), false},
      {"non-ASCII path", "https://example.com/\xc3\xa9", true},
  };
  for (const auto& row : cases) EXPECT_EQ(api::is_allowed_url(row.url), row.allowed) << row.name;
}

TEST(OpenInBrowser, RefusesBeforeOpeningAndReportsTheOpenersFailure) {
  ortavo::shell::FakeUrlOpener opener;
  const auto refused = api::open_in_browser(&opener, "http://localhost@evil.example/");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (ortavo_app::ipc::ErrorPair{"E_OPEN", "open.scheme"}));
  EXPECT_EQ(api::open_in_browser(&opener, "https://a.example/x\" --flag").error().message, "open.scheme");
  EXPECT_TRUE(opener.opened().empty());

  EXPECT_TRUE(api::open_in_browser(&opener, "https://a.example/"));
  opener.fail_next();
  EXPECT_EQ(api::open_in_browser(&opener, "https://b.example/").error(),
            (ortavo_app::ipc::ErrorPair{"E_OPEN", "open.failed"}));
  EXPECT_EQ(opener.opened(), std::vector<std::string>{"https://a.example/"});
}

TEST(SubscriptionPage, DropsQueryFragmentAndTrailingSlashes) {
  for (std::string_view website :
       {"https://a.example/app", "https://a.example/app/", "https://a.example/app/?x=1", "https://a.example/app//#top"})
    EXPECT_EQ(api::subscription_url(website), "https://a.example/app/profile/subscription") << website;
}

TEST(Checkout, FillsThePlanEverywhereAndFallsBackToAllowedPages) {
  api::ApiConfig config{"https://a.example/app", "https://pay.example/{plan}/go?p={plan}"};
  EXPECT_EQ(api::checkout_address(config, "pro year"), "https://pay.example/pro%20year/go?p=pro%20year");
  EXPECT_EQ(api::checkout_address(config, ""), "https://pay.example//go?p=");

  config.checkout_url = "http://pay.example/{plan}";
  EXPECT_EQ(api::checkout_address(config, "pro"), "https://a.example/app/profile/subscription");
  config.checkout_url = " https://pay.example/";
  EXPECT_EQ(api::checkout_address(config, "pro"), "https://a.example/app/profile/subscription");
  config.checkout_url.reset();
  EXPECT_EQ(api::checkout_address(config, "pro"), "https://a.example/app/profile/subscription");
  config.checkout_url = "https://pay.example/fixed";
  EXPECT_EQ(api::checkout_address(config, "pro"), "https://pay.example/fixed");
}

TEST(ApiConfigSources, FileThenEnvironmentWithTheBuiltInDefault) {
  using ortavo::platform::process::fixed_environment;
  const auto build = [](std::optional<std::string> file, std::map<std::string, std::string> variables) {
    return api::build_api_config({std::move(file), fixed_environment(std::move(variables))});
  };
  const std::string default_site(api::default_website_url);

  EXPECT_EQ(build(std::nullopt, {}), (api::ApiConfig{default_site, std::nullopt}));
  EXPECT_EQ(build(R"({"websiteUrl":"https://site.example","checkoutUrl":"https://pay.example/{plan}"})", {}),
            (api::ApiConfig{"https://site.example", "https://pay.example/{plan}"}));
  EXPECT_EQ(build(R"(["https://site.example", null])", {}), (api::ApiConfig{"https://site.example", std::nullopt}));
  // A duplicate member spoils the whole file, its checkout address included.
  EXPECT_EQ(
      build(R"({"websiteUrl":"https://a.example","websiteUrl":"https://b.example","checkoutUrl":"https://c.example"})",
            {}),
      (api::ApiConfig{default_site, std::nullopt}));
  EXPECT_EQ(build(R"({"websiteUrl":5})", {}), (api::ApiConfig{default_site, std::nullopt}));
  EXPECT_EQ(build(R"(["https://site.example"])", {}), (api::ApiConfig{default_site, std::nullopt}));
  // A refused variable leads to the default, never back to the file's value.
  EXPECT_EQ(build(R"({"websiteUrl":"https://site.example"})", {{"ZOVA_SITE_URL", "http://remote.example"}}),
            (api::ApiConfig{default_site, std::nullopt}));
  EXPECT_EQ(build(R"({"websiteUrl":"https://site.example"})", {{"ZOVA_SITE_URL", ""}}),
            (api::ApiConfig{"https://site.example", std::nullopt}));
  EXPECT_EQ(build(R"({"checkoutUrl":"https://pay.example"})", {{"ZOVA_CHECKOUT_URL", "   "}}),
            (api::ApiConfig{default_site, std::nullopt}));
  EXPECT_EQ(build(std::nullopt, {{"ZOVA_CHECKOUT_URL", " https://pay.example "}}),
            (api::ApiConfig{default_site, " https://pay.example "}));
  EXPECT_TRUE(api::is_allowed_url(api::default_website_url));
}

}  // namespace
