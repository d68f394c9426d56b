// A small executable of the real shell for the WebDriver smoke test: one window "main" with a fixture page.
// Automation is allowed only with ORTAVO_TEST_AUTOMATION=1 and --automation, as the real client will have it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/brotli_fixture.hpp"
#include "shell/gtk/shell.hpp"

using namespace ortavo::shell;

namespace {

constexpr std::string_view page = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Ortavo smoke</title>
<link rel="stylesheet" href="/smoke.css"></head>
<body><h1 id="greeting">Hello from the shell</h1><button data-testid="smoke-button">Go</button></body></html>
)";
constexpr std::string_view style = "body { background: rgb(11, 14, 19); color: white; font: 16px sans-serif; }\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const auto page_bytes = fixtures::brotli(page);
  const auto style_bytes = fixtures::brotli(style);
  const EmbeddedAsset assets[] = {{"/index.html", "text/html", page_bytes}, {"/smoke.css", "text/css", style_bytes}};
  AppConfig config;
  config.product_name = "Ortavo";
  config.version = "1.0.106";
  config.content_security_policy = "default-src 'self'; connect-src 'self' " + std::string(bridge_origin);
  config.assets = assets;
  config.windows = {
      WindowConfig{.label = "main", .url = "index.html", .title = "Ortavo smoke", .width = 430, .height = 300}};

  AppBuilder builder;
  builder.allow_automation = automation_requested(args, std::getenv("ORTAVO_TEST_AUTOMATION"));
  auto app = gtk::build_application(std::move(builder), std::move(config));
  if (!app) {
    std::fprintf(stderr, "shell_e2e_app: %s\n", app.error().text.c_str());
    return 101;
  }
  return (*app)->run([](Application&, const RunEvent& event) {
    // Closing the last window ends the run, as WebDriver's session end expects.
    (void)event;
  });
}
