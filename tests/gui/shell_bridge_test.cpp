// The real shell end to end under a virtual display: windows "main" and "tray-panel" load a fixture page from
// memory, and the page reports every outcome back through the bridge, so the test waits on facts, not on time.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <map>
#include <thread>

#include "fixtures/brotli_fixture.hpp"
#include "shell/capabilities.hpp"
#include "shell/gtk/shell.hpp"
#include "shell/gtk/window.hpp"

using namespace ortavo::shell;
using nlohmann::json;

namespace {

// The fixture pages' policy: their own files, and the bridge.
const std::string own_policy = "default-src 'self'; connect-src 'self' " + std::string(bridge_origin);

std::vector<std::uint8_t> compressed_file(const std::string& name) {
  return fixtures::brotli_file(std::string(SHELL_FIXTURES) + "/" + name);
}

// The fixture page and its script, compressed once per test, with a config that serves them to the windows.
struct FixtureSite {
  std::vector<std::uint8_t> page = compressed_file("bridge.html");
  std::vector<std::uint8_t> script = compressed_file("bridge-test.js");
  std::vector<std::uint8_t> other_page = compressed_file("other-origin.html");
  std::vector<std::uint8_t> other_script = compressed_file("other-origin.js");
  EmbeddedAsset assets[4] = {{"/index.html", "text/html", page},
                             {"/bridge-test.js", "text/javascript", script},
                             {"/other-origin.html", "text/html", other_page},
                             {"/other-origin.js", "text/javascript", other_script}};

  AppConfig config(std::string policy, std::initializer_list<std::string> labels) const {
    AppConfig config;
    config.product_name = "Ortavo";
    config.content_security_policy = std::move(policy);
    config.assets = assets;
    for (const auto& label : labels)
      config.windows.push_back(WindowConfig{.label = label, .url = "index.html", .width = 300, .height = 200});
    return config;
  }
};

// A safety net only: a run that hangs ends with exit code 2, after a minute unless told otherwise.
guint exit_if_hung(Application& app, unsigned seconds = 60) {
  return g_timeout_add_seconds(
      seconds,
      +[](gpointer data) -> gboolean {
        (void)static_cast<Application*>(data)->exit(2);
        return G_SOURCE_REMOVE;
      },
      &app);
}

struct Reports {
  std::mutex mutex;
  std::map<std::string, std::pair<std::string, json>> by_key;  // key -> (reporting label, value)
};

}  // namespace

TEST(ShellGui, PagesTalkToTheHostOnlyThroughTheBridgeAndThePolicy) {
  const FixtureSite site;
  // A sandboxed frame's origin is opaque, and 'self' no longer names our files there: they are named outright.
  AppConfig config = site.config(own_policy + "; script-src 'self' " + std::string(app_origin), {"main", "tray-panel"});
  config.capabilities = {{"default", {"main", "support-*"}, {"window.is_maximized", "listen", "unlisten", "emit"}},
                         {"tray-panel", {"tray-panel"}, {"listen", "unlisten"}}};

  const std::vector<std::string> expected_keys = {
      "echo",      "raw",     "channel", "event",       "unknown", "record", "exact",   "maximized",   "external",
      "violation", "builtin", "emit",    "panel-event", "ordered", "flood",  "refused", "other-origin"};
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
    } else if (command == "flood") {
      // Sends as the engine's relay does: waits for room whenever the page lags, so what the shell holds for
      // the page stays bounded; host events from the same thread keep their place among the messages.
      auto channel = inv.channel_arg("onEvent");
      const int count = int(inv.arg<double>("count").value());
      inv.resolve(nullptr);
      workers.emplace_back([channel = *channel, count, app = inv.app_handle()] {
        const std::string pad(1000, 'p');
        for (int n = 0; n < count; ++n) {
          while (!channel->has_room()) {
            std::promise<void> room;
            channel->when_room([&] { room.set_value(); });
            room.get_future().wait();
          }
          (void)channel->send(json{{"n", n}, {"pad", pad}});
          if (n % 100 == 0) (void)app->emit("flood-mark", json{{"n", n}});
        }
        (void)app->emit("flood-end", json{{"n", count}});
      });
    } else if (command == "ordered") {
      inv.resolve_text(R"({"b":1,"a":{"d":0,"c":0}})");
    } else if (command == "fail_with_record") {
      inv.reject(json{{"code", "E_TEST"}, {"message", "test.failure"}});
    } else if (command == "ping_when_ready") {
      inv.resolve(nullptr);
      if (++ready_for_ping == 2)
        workers.emplace_back([app = inv.app_handle()] { (void)app->emit_json_text("host-ping", R"({"n":1,"a":0})"); });
    } else {
      return false;
    }
    return true;
  };

  auto built = gtk::build_application(std::move(builder), std::move(config));
  ASSERT_TRUE(built) << built.error().text;
  auto app = *built;
  // A safety net only: the page ends the run as soon as every outcome is in.
  (void)exit_if_hung(*app,
                     std::getenv("SHELL_GUI_TIMEOUT") ? unsigned(std::atoi(std::getenv("SHELL_GUI_TIMEOUT"))) : 60u);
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
  for (int n = 0; n < 300; ++n) in_order.push_back(n % 150);
  EXPECT_EQ(value("channel"), in_order);
  json flood = json::array();
  for (int n = 0; n < 3000; n += 100) {
    flood.push_back("n:" + std::to_string(n));
    flood.push_back("mark:" + std::to_string(n));
  }
  flood.push_back("end:3000");
  EXPECT_EQ(value("flood"), flood);
  EXPECT_EQ(value("event"), json::array({json{{"a", 0}, {"n", 1}}, json::array({"n", "a"})}));
  EXPECT_EQ(value("ordered"), json::array({json::array({"b", "a"}), json::array({"d", "c"})}));
  EXPECT_EQ(value("unknown"), (json{{"rejected", "Command no_such_command not found"}}));
  EXPECT_EQ(value("record"), (json{{"rejected", {{"code", "E_TEST"}, {"message", "test.failure"}}}}));
  EXPECT_EQ(value("exact"), 404);
  EXPECT_EQ(value("maximized"), (json{{"resolved", false}}));
  EXPECT_EQ(value("external"), "refused");
  EXPECT_EQ(value("violation"), "connect-src");
  // Only our page's POSTs to the bridge's addresses are bridge messages; the rest get an error and run nothing.
  EXPECT_EQ(value("refused"),
            (json{{"get", {405, {{"ok", false}, {"error", "the bridge takes only POST requests"}}}},
                  {"elsewhere", {404, {{"ok", false}, {"error", "no bridge address ortavo-app://bridge/messages"}}}},
                  {"unnamed", "opaque"}}));
  EXPECT_EQ(value("other-origin"), "refused");
  EXPECT_FALSE(reports->by_key.contains("forged")) << value("forged");

  const auto& caps = app->config().capabilities;
  EXPECT_EQ(value("builtin"), (json{{"rejected", *capability_refusal(caps, "tray-panel", "window.minimize")}}));
  EXPECT_EQ(value("emit"), (json{{"rejected", *capability_refusal(caps, "tray-panel", "emit")}}));
  EXPECT_EQ(value("panel-event"), (json{{"a", 0}, {"n", 1}}));
  EXPECT_EQ(from("panel-event"), "tray-panel");
  EXPECT_EQ(from("echo"), "main");

  // The web views kept their cache in this test's private folders, not in the home of whoever runs it.
  const char* cache = std::getenv("XDG_CACHE_HOME");
  ASSERT_NE(cache, nullptr);
  EXPECT_TRUE(std::string_view(cache).starts_with(std::filesystem::temp_directory_path().string())) << cache;
  EXPECT_EQ(std::getenv("HOME"), std::filesystem::path(cache).parent_path().string());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(cache) / g_get_prgname() / "WebKitCache"));
}

TEST(ShellGui, AWindowDestroyedMidCallLeavesItsAnswersAndChannelsSafe) {
  const FixtureSite site;
  AppConfig config = site.config(own_policy, {"keeper", "support-1"});

  std::vector<std::string> seen;  // main thread only
  std::optional<Invocation> held;
  std::shared_ptr<Channel> held_channel;
  std::vector<std::thread> workers;
  AppBuilder builder;
  builder.command_handler = [&](Invocation& inv) {
    if (inv.command() != "hold") return false;
    held_channel = *inv.channel_arg("onEvent");
    held.emplace(std::move(inv));
    workers.emplace_back([app = held->app_handle()] { (void)app->window("support-1")->destroy(); });
    return true;
  };
  builder.window_event_handler = [&](Window& window, const WindowEvent& event) {
    if (event.kind == WindowEventKind::close_requested && window.label() == "keeper") {
      seen.push_back("keeper close refused");
      event.prevent_close();
    }
    if (event.kind != WindowEventKind::destroyed) return;
    seen.push_back("destroyed " + window.label());
    if (window.label() != "support-1") return;
    workers.emplace_back([&, app = held->app_handle()] {
      auto sent = held_channel->send(json{{"late", true}});
      auto resolved = held->resolve("too late");
      auto again = held->reject("twice");
      auto keeper = app->window("keeper");
      (void)keeper->close();
      const bool kept = app->window("keeper") != nullptr;
      (void)app->run_on_main([&, sent = sent.has_value(), resolved, again, kept] {
        seen.push_back(std::string("late send ") + (sent ? "delivered" : "refused"));
        seen.push_back(std::string("first answer ") + (resolved ? "taken" : "ignored"));
        seen.push_back(std::string("second answer ") + (again ? "taken" : "ignored"));
        seen.push_back(kept ? "keeper kept" : "keeper gone");
      });
      (void)keeper->destroy();
    });
  };
  auto built = gtk::build_application(std::move(builder), std::move(config));
  ASSERT_TRUE(built) << built.error().text;
  auto app = *built;
  (void)exit_if_hung(*app);
  const int code = app->run([&](Application& running, const RunEvent& event) {
    if (event.kind != RunEventKind::exit_requested) return;
    if (event.exit_request->code) {
      seen.push_back("exit requested with " + std::to_string(*event.exit_request->code));
      return;
    }
    // The shell's own request when the last window went: refused, then an exit with a code goes through.
    seen.push_back("exit requested without a code");
    event.exit_request->prevent();
    workers.emplace_back([app = running.shared_from_this()] { (void)app->exit(3); });
  });
  for (auto& worker : workers) worker.join();

  EXPECT_EQ(code, 3);
  // With the loop gone, work for the main thread is refused instead of waiting forever.
  bool late_ran = false;
  std::thread late([&] { EXPECT_FALSE(app->run_on_main_wait([&] { late_ran = true; })); });
  late.join();
  EXPECT_FALSE(late_ran);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"destroyed support-1", "keeper close refused", "late send refused",
                                      "first answer taken", "second answer ignored", "keeper kept", "destroyed keeper",
                                      "exit requested without a code", "exit requested with 3"}));
}

TEST(ShellGui, APageReplacedMidCallDropsWhatItHadPending) {
  const FixtureSite site;
  AppConfig config = site.config(own_policy, {"replaced"});
  config.capabilities = {{"default", {"replaced"}, {"listen"}}};

  std::optional<Invocation> held;  // the first page's call, main thread only
  std::shared_ptr<Channel> held_channel;
  std::vector<std::string> seen;
  json outcome;
  AppBuilder builder;
  builder.command_handler = [&](Invocation& inv) {
    const std::string& command = inv.command();
    if (command == "hold_then_replace" && !held) {
      held_channel = *inv.channel_arg("onEvent");
      held.emplace(std::move(inv));
      auto window = std::static_pointer_cast<gtk::GtkShellWindow>(held->app().window("replaced"));
      webkit_web_view_reload(window->web_view());
    } else if (command == "hold_then_replace") {
      // The first page is gone: its answer and its channel lead nowhere, and reach the second page least of all.
      seen.push_back(std::string("old channel ") + (held_channel->send(json{{"late", true}}) ? "sent" : "refused"));
      seen.push_back(std::string("old answer ") + (held->resolve("stale") ? "taken" : "ignored"));
      inv.resolve("fresh");
    } else if (command == "emit_after_replace") {
      inv.resolve(nullptr);
      (void)inv.app().emit("after-replace", json{{"n", 1}});
    } else if (command == "report") {
      outcome = inv.json_arg("value").value();
      inv.resolve(nullptr);
      (void)inv.app().exit(0);
    } else {
      return false;
    }
    return true;
  };
  auto built = gtk::build_application(std::move(builder), std::move(config));
  ASSERT_TRUE(built) << built.error().text;
  auto app = *built;
  const guint limit = exit_if_hung(*app);
  const int code = app->run([](Application&, const RunEvent&) {});
  g_source_remove(limit);
  EXPECT_EQ(code, 0) << "timed out";
  EXPECT_EQ(seen, (std::vector<std::string>{"old channel refused", "old answer taken"}));
  EXPECT_EQ(outcome, (json{{"value", "fresh"}, {"event", {{"n", 1}}}, {"seen", json::array()}, {"second", 409}}));
}

// The event relay and the commands hold windows on their own threads (an emit copies the list of windows), so
// the last hold on a destroyed window may go on one of them: its toolkit objects must still go on the main thread.
TEST(ShellGui, AWindowLastHeldByAnotherThreadIsReleasedOnTheMainThread) {
  const FixtureSite site;
  struct Finalized {
    std::atomic<bool> view = false;
    std::atomic<bool> contents = false;
    std::thread::id contents_thread;
  } finalized;
  std::thread::id main_thread;
  std::vector<std::thread> workers;
  auto built = gtk::build_application(AppBuilder{}, site.config(own_policy, {"main", "support-1"}));
  ASSERT_TRUE(built) << built.error().text;
  auto app = *built;
  const guint limit = exit_if_hung(*app);
  const int code = app->run([&](Application& running, const RunEvent& event) {
    if (event.kind != RunEventKind::ready) return;
    main_thread = std::this_thread::get_id();
    auto held = std::static_pointer_cast<gtk::GtkShellWindow>(running.window("support-1"));
    WebKitWebView* view = held->web_view();
    g_object_weak_ref(
        G_OBJECT(view), +[](gpointer data, GObject*) { static_cast<Finalized*>(data)->view = true; }, &finalized);
    g_object_weak_ref(
        G_OBJECT(webkit_web_view_get_user_content_manager(view)),
        +[](gpointer data, GObject*) {
          auto& seen = *static_cast<Finalized*>(data);
          seen.contents_thread = std::this_thread::get_id();
          seen.contents = true;
        },
        &finalized);
    workers.emplace_back([&, held = std::move(held), app = running.shared_from_this()]() mutable {
      (void)held->destroy();
      // The window is gone from the shell; this thread's hold is the last one once the view itself has gone.
      while (!finalized.view) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      held.reset();
      (void)app->run_on_main([&, app] {
        // Work that the release posted has run by now.
        (void)app->run_on_main([app] { (void)app->exit(0); });
      });
    });
  });
  g_source_remove(limit);
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(code, 0) << "timed out";
  EXPECT_TRUE(finalized.contents);
  EXPECT_EQ(finalized.contents_thread, main_thread);
}

TEST(ShellGui, AStopSignalQuitsThroughTheExitPath) {
  const FixtureSite site;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    auto built = gtk::build_application(AppBuilder{}, site.config(own_policy, {}));
    ASSERT_TRUE(built) << built.error().text;
    auto app = *built;
    const guint limit = exit_if_hung(*app);
    std::vector<std::string> seen;
    const int code = app->run([&](Application&, const RunEvent& event) {
      if (event.kind == RunEventKind::ready) std::raise(signal);
      if (event.kind == RunEventKind::stop_signal) seen.push_back("stop signal");
      if (event.kind == RunEventKind::exit_requested)
        seen.push_back("exit requested with " + std::to_string(event.exit_request->code.value_or(-1)));
      if (event.kind == RunEventKind::exit) seen.push_back("exit");
    });
    g_source_remove(limit);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"stop signal", "exit requested with 0", "exit"}));
  }
}
