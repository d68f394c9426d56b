// The real shell end to end under a virtual display: windows "main" and "tray-panel" load a fixture page from
// memory, and the page reports every outcome back through the bridge, so the test waits on facts, not on time.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "shell/capabilities.hpp"
#include "shell/gtk/gtk_shell.hpp"

using namespace ortavo::shell;
using nlohmann::json;

namespace {

std::vector<std::uint8_t> compressed_file(const std::string& name) {
  std::ifstream in(std::string(SHELL_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, content.size(),
                        reinterpret_cast<const std::uint8_t*>(content.data()), &size, out.data());
  out.resize(size);
  return out;
}

struct Reports {
  std::mutex mutex;
  std::map<std::string, std::pair<std::string, json>> by_key;  // key -> (reporting label, value)
};

}  // namespace

TEST(ShellGui, PagesTalkToTheHostOnlyThroughTheBridgeAndThePolicy) {
  const auto page = compressed_file("bridge.html");
  const auto script = compressed_file("bridge-test.js");
  const EmbeddedAsset assets[] = {{"/index.html", "text/html", page}, {"/bridge-test.js", "text/javascript", script}};
  AppConfig config;
  config.product_name = "Ortavo";
  config.content_security_policy = "default-src 'self'; connect-src 'self'";
  config.assets = assets;
  config.windows = {
      WindowConfig{.label = "main", .url = "index.html", .title = "main", .width = 400, .height = 300},
      WindowConfig{.label = "tray-panel", .url = "index.html", .title = "panel", .width = 200, .height = 200}};
  config.capabilities = {{"default", {"main", "support-*"}, {"window.is_maximized", "listen", "unlisten", "emit"}},
                         {"tray-panel", {"tray-panel"}, {"listen", "unlisten"}}};

  const std::vector<std::string> expected_keys = {"echo",    "raw",   "channel",    "event",    "unknown",
                                                  "record",  "exact", "maximized",  "external", "violation",
                                                  "builtin", "emit",  "panel-event"};
  auto reports = std::make_shared<Reports>();
  std::atomic<int> ready_for_ping = 0;
  std::string raw_header;
  std::vector<std::thread> workers;
  AppBuilder builder;
  builder.command_handler = [&](Invocation& inv) {
    const std::string& command = inv.command();
    if (command == "report") {
      std::lock_guard lock(reports->mutex);
      reports->by_key[inv.arg<std::string>("key").value()] = {inv.window_label(), inv.json_arg("value").value()};
      inv.resolve(nullptr);
      bool complete = std::ranges::all_of(expected_keys, [&](const auto& k) { return reports->by_key.contains(k); });
      if (complete || reports->by_key.contains("error")) (void)inv.app().exit(0);
    } else if (command == "echo") {
      inv.resolve(json{{"text", inv.arg<std::string>("text").value()}, {"caller", inv.window_label()}});
    } else if (command == "reverse") {
      auto body = inv.raw_body();
      raw_header = body->get().headers.contains("x-test") ? body->get().headers.at("x-test") : "";
      std::vector<std::uint8_t> bytes(body->get().bytes.rbegin(), body->get().bytes.rend());
      inv.resolve_bytes(std::move(bytes));
    } else if (command == "stream") {
      auto channel = inv.channel_arg("onEvent");
      const int count = int(inv.arg<double>("count").value());
      // Sent from two threads in turn, answered from a third: order must still hold on the page.
      workers.emplace_back([channel = *channel, count, inv = std::move(inv)]() mutable {
        for (int n = 0; n < count; ++n) {
          std::thread([&] { (void)channel->send(json{{"n", n}}); }).join();
        }
        inv.resolve(nullptr);
      });
    } else if (command == "fail_with_record") {
      inv.reject(json{{"code", "E_TEST"}, {"message", "test.failure"}});
    } else if (command == "ping_when_ready") {
      inv.resolve(nullptr);
      if (++ready_for_ping == 2)
        workers.emplace_back([app = inv.app_handle()] { (void)app->emit("host-ping", json{{"n", 1}}); });
    } else {
      return false;
    }
    return true;
  };

  auto built = gtk::build_application(std::move(builder), std::move(config));
  ASSERT_TRUE(built) << built.error().text;
  auto app = *built;
  // A safety net only: the page ends the run as soon as every outcome is in.
  g_timeout_add_seconds(
      std::getenv("SHELL_GUI_TIMEOUT") ? std::atoi(std::getenv("SHELL_GUI_TIMEOUT")) : 60,
      +[](gpointer data) -> gboolean {
        (void)static_cast<Application*>(data)->exit(2);
        return G_SOURCE_REMOVE;
      },
      app.get());
  const int code = app->run([](Application&, const RunEvent&) {});
  for (auto& worker : workers) worker.join();

  std::lock_guard lock(reports->mutex);
  auto value = [&](const std::string& key) {
    return reports->by_key.contains(key) ? reports->by_key[key].second : json();
  };
  auto from = [&](const std::string& key) { return reports->by_key.contains(key) ? reports->by_key[key].first : ""; };
  EXPECT_EQ(code, 0) << "timed out; reports so far: " << json(reports->by_key).dump();
  EXPECT_EQ(value("error"), json()) << value("error");

  EXPECT_EQ(value("echo"), (json{{"text", "hi </script><script>"}, {"caller", "main"}}));  // never the page's word
  EXPECT_EQ(value("raw"), (json{255, 2, 1, 0}));
  EXPECT_EQ(raw_header, "yes");
  json in_order = json::array();
  for (int n = 0; n < 300; ++n) in_order.push_back(n);
  EXPECT_EQ(value("channel"), in_order);
  EXPECT_EQ(value("event"), (json{{"n", 1}}));
  EXPECT_EQ(value("unknown"), (json{{"rejected", "Command no_such_command not found"}}));
  EXPECT_EQ(value("record"), (json{{"rejected", {{"code", "E_TEST"}, {"message", "test.failure"}}}}));
  EXPECT_EQ(value("exact"), 404);
  EXPECT_EQ(value("maximized"), (json{{"resolved", false}}));
  EXPECT_EQ(value("external"), "refused");
  EXPECT_EQ(value("violation"), "connect-src");

  const auto& caps = app->config().capabilities;
  EXPECT_EQ(value("builtin"), (json{{"rejected", *capability_refusal(caps, "tray-panel", "window.minimize")}}));
  EXPECT_EQ(value("emit"), (json{{"rejected", *capability_refusal(caps, "tray-panel", "emit")}}));
  EXPECT_EQ(value("panel-event"), (json{{"n", 1}}));
  EXPECT_EQ(from("panel-event"), "tray-panel");
  EXPECT_EQ(from("echo"), "main");
}
