// The shell's pure logic: capability matching, asset lookup and decoding, answers given exactly once, argument
// decoding texts, the page bridge's protocol, and which tunnels the web views' network guard opens.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <thread>

#include "shell/assets.hpp"
#include "shell/bridge.hpp"
#include "shell/capabilities.hpp"
#include "shell/egress.hpp"
#include "shell/fake_shell.hpp"

using namespace ortavo::shell;
using nlohmann::json;

namespace {

std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

std::vector<CapabilitySet> shipped_capabilities() {
  return {
      {"default",
       {"main", "support-*"},
       {"window.minimize", "window.toggle_maximize", "window.is_maximized", "listen", "unlisten", "emit", "emitTo"}},
      {"tray-panel", {"tray-panel"}, {"listen", "unlisten"}}};
}

}  // namespace

TEST(ShellCapabilities, LabelsAreMatchedExactlyOrByTrailingStarPrefix) {
  struct Case {
    std::string_view pattern, label;
    bool matches;
  } cases[] = {
      {"support-*", "support-0b1e2c3d-0000-4000-8000-000000000000", true},
      {"support-*", "support-", true},
      {"support-*", "supportx", false},
      {"support-*", "support", false},
      {"support-*", "Support-abc", false},
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"tray-panel", "tray-panel-x", false},
      {"*", "anything", true},
  };
  for (const auto& c : cases) EXPECT_EQ(label_matches(c.pattern, c.label), c.matches) << c.pattern << " " << c.label;
}

TEST(ShellCapabilities, APermissionNeedsOneSetAdmittingBothLabelAndPermission) {
  const auto sets = shipped_capabilities();
  struct Case {
    std::string_view label, permission;
    bool permitted;
  } cases[] = {
      {"main", "window.minimize", true},
      {"support-1", "window.is_maximized", true},
      {"supportx", "window.minimize", false},
      {"tray-panel", "listen", true},
      {"tray-panel", "unlisten", true},
      {"tray-panel", "window.minimize", false},  // granted to another set's windows only
      {"tray-panel", "emit", false},
      {"main", "window.start_dragging", false},  // not in any set here
      {"unknown", "listen", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_permitted(sets, c.label, c.permission), c.permitted) << c.label << " " << c.permission;
  EXPECT_EQ(capability_refusal(sets, "main", "listen"), std::nullopt);
  EXPECT_NE(capability_refusal(sets, "tray-panel", "emit").value().find("tray-panel"), std::string::npos);
}

TEST(ShellAssets, LookupIsByExactPathAndDecodingIsComplete) {
  const auto page = brotli("<!doctype html><title>x</title>");
  const auto script = brotli("console.log(1)");
  const EmbeddedAsset table[] = {{"/index.html", "text/html", page},
                                 {"/assets/index-AbCd1234.js", "text/javascript", script}};
  struct Case {
    std::string_view path;
    const EmbeddedAsset* expected;
  } cases[] = {
      {"/index.html", &table[0]},         {"/INDEX.HTML", nullptr}, {"index.html", nullptr},
      {"/index.html/", nullptr},          {"/", nullptr},           {"/assets/index-AbCd1234.js", &table[1]},
      {"/assets/../index.html", nullptr}, {"/index.htm", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(find_asset(table, c.path), c.expected) << c.path;

  auto decoded = decode_brotli(page);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "<!doctype html><title>x</title>");

  std::string large(300000, 'a');
  for (std::size_t i = 0; i < large.size(); i += 7) large[i] = char('a' + i % 26);
  auto big = decode_brotli(brotli(large));
  ASSERT_TRUE(big);  // more than one output buffer's worth
  EXPECT_EQ(std::string(big->begin(), big->end()), large);

  auto truncated = page;
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(decode_brotli(truncated));
  auto trailing = page;
  trailing.push_back(0x42);
  EXPECT_FALSE(decode_brotli(trailing));
}

TEST(ShellAssets, OnlyTheApplicationsOwnOriginCountsAsOurs) {
  struct Case {
    std::string_view uri;
    bool ours;
  } cases[] = {
      {"ortavo-app://localhost/index.html", true},
      {"ortavo-app://localhost/", true},
      {"ortavo-app://localhost", false},
      {"ortavo-app://localhost.evil.example/index.html", false},
      {"ortavo-app://localhost@evil.example/", false},
      {"ortavo-app://LOCALHOST/index.html", false},
      {"https://localhost/index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_address(c.uri), c.ours) << c.uri;
}

TEST(ShellResponder, AnswersExactlyOnceOnEveryPath) {
  std::vector<Outcome> seen;
  auto sink = [&](Outcome o) { seen.push_back(std::move(o)); };
  {
    Responder r(sink);
    EXPECT_TRUE(r.resolve(json{{"a", 1}}));
    EXPECT_FALSE(r.reject("late"));
    EXPECT_FALSE(r.resolve_bytes({1, 2}));
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<Resolved>(seen[0]).value, (json{{"a", 1}}));

  seen.clear();
  { Responder dropped(sink); }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<Rejected>(seen[0]).error, json(dropped_answer_text));

  seen.clear();
  {
    Responder first(sink);
    Responder moved(std::move(first));
    Responder target(sink);
    target = std::move(moved);  // the overwritten one is answered (dropped), the moved one once more at scope end
  }
  EXPECT_EQ(seen.size(), 2u);

  // Handed to another thread, answered there: still once.
  std::atomic<int> answers = 0;
  Responder across([&](Outcome) { ++answers; });
  std::thread worker([r = std::move(across)]() mutable { r.resolve(nullptr); });
  worker.join();
  EXPECT_EQ(answers.load(), 1);
}

TEST(ShellInvocation, ArgumentsDecodeWithTheShellsTexts) {
  auto app = FakeApplication::create();
  auto make = [&](InvokeBody body) { return Invocation(app, "main", "toast", std::move(body), Responder()); };
  auto inv = make(json{{"title", "t"}, {"pinned", 3}, {"height", 420.5}, {"nothing", nullptr}, {"names", {"a", "b"}}});

  EXPECT_EQ(inv.arg<std::string>("title").value(), "t");
  EXPECT_EQ(inv.arg<double>("height").value(), 420.5);
  EXPECT_EQ(inv.arg<std::vector<std::string>>("names").value(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(inv.arg<std::string>("body").error(),
            "invalid args `body` for command `toast`: command toast missing required key body");
  EXPECT_TRUE(inv.arg<bool>("pinned").error().starts_with("invalid args `pinned` for command `toast`: "));
  EXPECT_EQ(inv.optional_arg<std::string>("nothing").value(), std::nullopt);
  EXPECT_EQ(inv.optional_arg<std::string>("absent").value(), std::nullopt);
  EXPECT_FALSE(inv.optional_arg<std::string>("pinned"));
  EXPECT_EQ(inv.json_arg("nothing").value(), json(nullptr));

  // Whole numbers: a fraction, a negative unsigned or a value out of range fails instead of being bent.
  auto numbers = make(json{{"whole", 3}, {"fraction", 3.7}, {"negative", -3}, {"huge", 1ull << 40}});
  EXPECT_EQ(numbers.arg<std::int64_t>("whole").value(), 3);
  EXPECT_EQ(numbers.arg<std::int64_t>("negative").value(), -3);
  EXPECT_EQ(numbers.arg<std::uint32_t>("whole").value(), 3u);
  for (const auto* key : {"fraction", "negative", "huge"})
    EXPECT_TRUE(numbers.arg<std::uint32_t>(key).error().starts_with(std::string("invalid args `") + key +
                                                                    "` for command `toast`: "))
        << key;
  EXPECT_FALSE(numbers.arg<std::int64_t>("fraction"));
  EXPECT_FALSE(numbers.arg<bool>("whole"));
  EXPECT_EQ(numbers.arg<double>("whole").value(), 3.0);

  auto raw = make(RawBody{{1, 2, 3}, {{"x-ortavo-file-name", "a.txt"}}});
  EXPECT_EQ(raw.arg<std::string>("title").error(),
            "command toast expected a value for key title but the IPC call used a bytes payload");
  EXPECT_EQ(raw.raw_body()->get().bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(inv.raw_body());

  struct Bridge {};
  EXPECT_EQ(inv.state<Bridge>("bridge").error(), missing_state_text("bridge", "toast"));
  EXPECT_NE(missing_state_text("bridge", "toast").find("bridge"), std::string::npos);
  app->manage(std::make_shared<Bridge>());
  EXPECT_TRUE(inv.state<Bridge>("bridge"));
  EXPECT_FALSE(inv.window());  // no window "main" exists
}

TEST(ShellInvocation, ChannelReferencesNameOnlyTheCallersChannels) {
  AppBuilder builder;
  builder.command_handler = [](Invocation& inv) {
    auto channel = inv.channel_arg("onEvent");
    if (channel)
      inv.resolve((*channel)->id());
    else
      inv.reject(channel.error());
    return true;
  };
  auto app = FakeApplication::create({}, std::move(builder));
  auto mine = app->make_channel("main");
  auto theirs = app->make_channel("tray-panel");
  struct Case {
    json reference;
    bool found;
  } cases[] = {
      {"__CHANNEL__:" + std::to_string(mine->id()), true},
      {json{{"__channel", mine->id()}}, true},
      {"__CHANNEL__:" + std::to_string(theirs->id()), false},
      {"__CHANNEL__:", false},
      {"__CHANNEL__:1x", false},
      {42, false},
  };
  for (const auto& c : cases) {
    auto answers = app->invoke("main", "subscribe_events", json{{"onEvent", c.reference}});
    EXPECT_EQ(std::holds_alternative<Resolved>(answers->last()), c.found) << c.reference.dump();
  }
  auto missing = app->invoke("main", "subscribe_events", json::object());
  EXPECT_EQ(std::get<Rejected>(missing->last()).error,
            "invalid args `onEvent` for command `subscribe_events`: command subscribe_events missing required key "
            "onEvent");
}

TEST(ShellBridge, PageMessagesParseOrAreRefusedWithAText) {
  struct Case {
    std::string_view text;
    bool ok;
    std::optional<std::string_view> permission;
  } cases[] = {
      {R"({"kind":"invoke","command":"app_version"})", true, std::nullopt},
      {R"({"kind":"invoke","command":"window.minimize","args":{}})", true, "window.minimize"},
      {R"({"kind":"invoke","command":"save","raw":"AQID","headers":{"X-Name":"a"}})", true, std::nullopt},
      {R"({"kind":"invoke","command":"save","raw":"AQI"})", false, std::nullopt},
      {R"({"kind":"invoke","command":"x","args":[1]})", false, std::nullopt},
      {R"({"kind":"invoke","command":"x","raw":"AQID","headers":{"a":1}})", false, std::nullopt},
      {R"({"kind":"listen","event":"tray-panel-model","id":1})", true, "listen"},
      {R"({"kind":"listen","event":"tray-panel-model"})", false, std::nullopt},
      {R"({"kind":"listen","event":"bad event","id":1})", false, std::nullopt},
      {R"({"kind":"channel","id":7})", true, std::nullopt},
      {R"({"kind":"channel","id":"7"})", false, std::nullopt},
      {R"({"kind":"unlisten","event":"e","id":3})", true, "unlisten"},
      {R"({"kind":"unlisten","event":"e","id":-1})", false, std::nullopt},
      {R"({"kind":"emit","event":"e","payload":{"a":1}})", true, "emit"},
      {R"({"kind":"emitTo","label":"main","event":"e"})", true, "emitTo"},
      {R"({"kind":"emitTo","event":"e"})", false, std::nullopt},
      {R"({"kind":"label","value":"main"})", false, std::nullopt},
      {R"([1,2])", false, std::nullopt},
      {R"({"kind":"invoke")", false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_page_message(c.text);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
    if (parsed) {
      EXPECT_EQ(required_permission(*parsed), c.permission) << c.text;
    }
  }
  // Read with the strict reader: nesting is limited, and what the arguments repeat goes on to the invocation.
  const std::string deep =
      R"({"kind":"invoke","command":"x","args":{"a":)" + std::string(126, '[') + std::string(126, ']') + "}}";
  EXPECT_TRUE(parse_page_message(deep)) << "128 levels in all";
  const std::string deeper =
      R"({"kind":"invoke","command":"x","args":{"a":)" + std::string(127, '[') + std::string(127, ']') + "}}";
  EXPECT_EQ(parse_page_message(deeper).error(), "bridge message is not JSON: nesting deeper than 128 levels");
  EXPECT_EQ(parse_page_message(R"({"kind":"invoke","command":"x","args":{"a":1e999}})").error(),
            "bridge message is not JSON: number out of range: 1e999");
  auto repeated = parse_page_message(
      R"({"kind":"invoke","command":"x","args":{"request":{"password":"a","password":"b"},"op":1,"op":2}})");
  ASSERT_TRUE(repeated);
  EXPECT_EQ(std::get<PageInvoke>(*repeated).repeated,
            (std::vector<ortavo::json::Duplicate>{{"/request", "password"}, {"", "op"}}));

  auto raw = parse_page_message(R"({"kind":"invoke","command":"save","raw":"AQID","headers":{"X-Name":"a"}})");
  const auto& body = std::get<RawBody>(std::get<PageInvoke>(*raw).body);
  EXPECT_EQ(body.bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(body.headers.at("x-name"), "a");  // header names are case-insensitive
}

TEST(ShellBridge, OnlyOurPagesPostsToTheBridgesAddressesAreBridgeRequests) {
  const std::string message = std::string(bridge_origin) + "/message";
  const std::string deliveries = std::string(bridge_origin) + "/deliveries";
  const std::optional<std::string_view> ours = app_origin, none;
  struct Case {
    std::string_view method;
    std::string uri;
    std::optional<std::string_view> origin;
    std::optional<BridgeRoute> route;
    unsigned status;  // of the refusal
  } cases[] = {
      {"POST", message, ours, BridgeRoute::message, 0},
      {"POST", deliveries, ours, BridgeRoute::deliveries, 0},
      {"GET", message, ours, std::nullopt, 405},
      {"PUT", deliveries, ours, std::nullopt, 405},
      {"POST", message, "ortavo-app://bridge", std::nullopt, 403},
      {"POST", message, "null", std::nullopt, 403},
      {"POST", message, "https://example.com", std::nullopt, 403},
      {"POST", message, "ortavo-app://localhost.example", std::nullopt, 403},
      {"POST", message, none, std::nullopt, 403},  // a no-cors fetch says nowhere
      {"POST", std::string(bridge_origin) + "/other", ours, std::nullopt, 404},
      {"POST", message + "?kind=invoke", ours, std::nullopt, 404},
      {"POST", message + "/", ours, std::nullopt, 404},
      {"POST", std::string(bridge_origin), ours, std::nullopt, 404},
      {"POST", std::string(app_origin) + "/message", ours, std::nullopt, 404},
      {"POST", "ortavo-app://bridgehead/message", ours, std::nullopt, 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.uri + " from " + std::string(c.origin.value_or("nowhere")));
    auto routed = route_bridge_request(c.method, c.uri, c.origin);
    if (c.route) {
      ASSERT_TRUE(routed) << routed.error().text;
      EXPECT_EQ(*routed, *c.route);
    } else {
      ASSERT_FALSE(routed);
      EXPECT_EQ(routed.error().status, c.status);
      EXPECT_FALSE(routed.error().text.empty());
    }
  }
}

TEST(ShellBridge, RepliesAreJsonEnvelopesThatSurviveHostileText) {
  auto reply = json::parse(encode_reply(Resolved{"</script><script>alert(1)</script>\u2028"}));
  EXPECT_EQ(reply["value"], "</script><script>alert(1)</script>\u2028");
  EXPECT_EQ(json::parse(encode_reply(Rejected{{{"code", "E_X"}}}))["error"]["code"], "E_X");
  EXPECT_EQ(json::parse(encode_reply(Rejected{"plain"}))["ok"], false);
  EXPECT_EQ(json::parse(encode_reply(ResolvedBytes{{0, 255, 16}}))["bytes"], "AP8Q");
  // Invalid UTF-8 in a host text must not lose the answer.
  EXPECT_EQ(json::parse(encode_reply(Rejected{std::string("bad \xff byte")}))["ok"], false);
  auto channel = json::parse(encode_channel_delivery(4, 9, {{"seq", 1}}));
  EXPECT_EQ(channel["index"], 9);
  // JSON text the host wrote itself goes out as it stands, its members in their order.
  EXPECT_EQ(encode_reply(ResolvedText{R"({"b":1,"a":2})"}), R"({"ok":true,"value":{"b":1,"a":2}})");
  EXPECT_EQ(encode_event_delivery("service-hello", R"({"z":0,"y":[1]})"),
            R"({"kind":"event","event":"service-hello","payload":{"z":0,"y":[1]}})");
  EXPECT_EQ(encode_event_delivery("e", encode_payload({{"b", 1}, {"a", "\xff"}})),
            "{\"kind\":\"event\",\"event\":\"e\",\"payload\":{\"a\":\"\xEF\xBF\xBD\",\"b\":1}}");
}

TEST(ShellBridge, Base64RoundTripsAndRefusesMalformedText) {
  for (std::size_t n = 0; n < 8; ++n) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(std::uint8_t(250 + i));
    EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes) << n;
  }
  for (std::string_view bad : {"A", "AB=C", "A===", "AB*D", "=AAA", "AA==AAAA"})
    EXPECT_EQ(base64_decode(bad), std::nullopt) << bad;
}

TEST(ShellBridge, InvocationsRouteToBuiltinsHandlerOrNotFound) {
  AppConfig config;
  config.capabilities = shipped_capabilities();
  std::vector<std::string> handled;
  AppBuilder builder;
  builder.command_handler = [&](Invocation& inv) {
    if (inv.command() != "app_version") return false;
    handled.push_back(inv.window_label());
    inv.resolve("1.0.106");
    return true;
  };
  auto app = FakeApplication::create(config, std::move(builder));
  for (auto label : {"main", "tray-panel", "support-1"}) (void)app->build_window(WindowConfig{.label = label});
  app->fake_window("main")->state.maximized = true;

  struct Case {
    std::string_view label, command;
    Outcome expected;
  } cases[] = {
      {"main", "app_version", Resolved{"1.0.106"}},
      {"tray-panel", "app_version", Resolved{"1.0.106"}},  // host commands check their caller themselves
      {"main", "App_version", Rejected{"Command App_version not found"}},
      {"main", "window.is_maximized", Resolved{true}},
      {"support-1", "window.minimize", Resolved{nullptr}},
      {"tray-panel", "window.minimize",
       Rejected{*capability_refusal(config.capabilities, "tray-panel", "window.minimize")}},
      {"main", "window.close", Rejected{"Command window.close not found"}},
  };
  for (const auto& c : cases) {
    auto answers = app->invoke(c.label, std::string(c.command));
    ASSERT_EQ(answers->count(), 1u) << c.command;
    EXPECT_EQ(encode_reply(answers->last()), encode_reply(c.expected)) << c.label << " " << c.command;
  }
  EXPECT_TRUE(app->fake_window("support-1")->state.minimized);
  EXPECT_FALSE(app->fake_window("tray-panel")->state.minimized);

  app->fail("main.toggle_maximize", "no window manager");
  auto refused = app->invoke("main", "window.toggle_maximize");
  EXPECT_EQ(std::get<Rejected>(refused->last()).error, "no window manager");
}

TEST(ShellAutomation, OnlyTheTestVariableAndTheSwitchTogetherAllowIt) {
  const std::vector<std::string> with{"shell", "--automation"}, without{"shell"};
  EXPECT_TRUE(automation_requested(with, "1"));
  EXPECT_FALSE(automation_requested(with, nullptr));
  EXPECT_FALSE(automation_requested(with, "0"));
  EXPECT_FALSE(automation_requested(without, "1"));
}

TEST(ShellPageGate, HoldsMessagesUntilOpenThenKeepsTheirOrder) {
  std::vector<int> handled;
  PageGate gate(false);
  gate.pass([&] { handled.push_back(1); });
  gate.pass([&] {
    handled.push_back(2);
    // One that arrives while the held ones are handled waits behind them, not before.
    gate.pass([&] { handled.push_back(4); });
  });
  gate.pass([&] { handled.push_back(3); });
  EXPECT_TRUE(handled.empty());
  EXPECT_FALSE(gate.is_open());

  gate.open();
  EXPECT_EQ(handled, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(gate.is_open());
  gate.pass([&] { handled.push_back(5); });
  EXPECT_EQ(handled.back(), 5) << "an open gate handles a message at once";
  gate.open();  // opening twice changes nothing
  EXPECT_EQ(handled.size(), 5u);
}

TEST(ShellEgress, OnlyATunnelRequestNamesATarget) {
  using namespace std::string_view_literals;
  struct Row {
    const char* name;
    std::string_view head;
    std::optional<NetworkOrigin> target;
  };
  const Row rows[] = {
      {"tunnel", "CONNECT support.ortavo.example:443 HTTP/1.1\r\nHost: support.ortavo.example:443\r\n\r\n",
       NetworkOrigin{"support.ortavo.example", 443}},
      {"upper-case host", "CONNECT LocalHost:4443 HTTP/1.1\r\n\r\n", NetworkOrigin{"localhost", 4443}},
      {"IPv6 literal", "CONNECT [::1]:4443 HTTP/1.1\r\n\r\n", NetworkOrigin{"::1", 4443}},
      {"plain request through the proxy", "GET http://support.ortavo.example/ HTTP/1.1\r\n\r\n", std::nullopt},
      {"no port", "CONNECT support.ortavo.example HTTP/1.1\r\n\r\n", std::nullopt},
      {"port 0", "CONNECT localhost:0 HTTP/1.1\r\n\r\n", std::nullopt},
      {"port too large", "CONNECT localhost:65536 HTTP/1.1\r\n\r\n", std::nullopt},
      {"signed port", "CONNECT localhost:+443 HTTP/1.1\r\n\r\n", std::nullopt},
      {"user info", "CONNECT me@localhost:443 HTTP/1.1\r\n\r\n", std::nullopt},
      {"trailing dot", "CONNECT localhost.:4443 HTTP/1.1\r\n\r\n", NetworkOrigin{"localhost.", 4443}},
      {"percent-encoded host", "CONNECT local%68ost:4443 HTTP/1.1\r\n\r\n", std::nullopt},
      {"NUL in the host", "CONNECT localhost\0.evil:4443 HTTP/1.1\r\n\r\n"sv, std::nullopt},
      {"IPv6 literal without brackets", "CONNECT ::1:4443 HTTP/1.1\r\n\r\n", std::nullopt},
      {"empty brackets", "CONNECT []:4443 HTTP/1.1\r\n\r\n", std::nullopt},
      {"no version", "CONNECT localhost:443\r\n\r\n", std::nullopt},
      {"no line end", "CONNECT localhost:443 HTTP/1.1", std::nullopt},
      {"lower-case method", "connect localhost:443 HTTP/1.1\r\n\r\n", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(tunnel_target(row.head), row.target) << row.name;
}

TEST(ShellEgress, ATunnelOpensOnlyToAnAdmittedHostAndPort) {
  const std::vector<NetworkOrigin> admitted{{"localhost", 4443}};
  EXPECT_TRUE(admits(admitted, {"localhost", 4443}));
  EXPECT_TRUE(admits(admitted, {"LOCALHOST", 4443}));
  EXPECT_FALSE(admits(admitted, {"localhost", 4444})) << "another port is another origin";
  EXPECT_FALSE(admits(admitted, {"127.0.0.1", 4443})) << "another name is another origin";
  for (const char* near : {"localhost.", "evil-localhost", "localhost.evil", "localhos"})
    EXPECT_FALSE(admits(admitted, {near, 4443})) << near << ": only the whole name matches";
  EXPECT_FALSE(admits({}, {"localhost", 4443})) << "nothing admitted, nothing opened";
}

TEST(ShellEgress, TheKernelsTableNamesTheOwnerOfTheConnectedPeer) {
  // Our own accepted socket, the peer's (owned by 1000), another user's connection from another port, and a
  // peer on another loopback address with the same port.
  const std::string_view table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 6149 1 0\n"
      "   1: 0100007F:1F90 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000        0 7001 1 0\n"
      "   2: 0100007F:C350 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        0 7002 1 0\n"
      "   3: 0100007F:C351 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1001        0 7003 1 0\n"
      "   4: 0500007F:C350 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1002        0 7004 1 0\n";
  EXPECT_EQ(tcp_peer_owner(table, "0100007F:C350", "0100007F:1F90"), 1000u);
  EXPECT_EQ(tcp_peer_owner(table, "0100007F:C351", "0100007F:1F90"), 1001u);
  EXPECT_EQ(tcp_peer_owner(table, "0500007F:C350", "0100007F:1F90"), 1002u);
  EXPECT_EQ(tcp_peer_owner(table, "0100007F:C352", "0100007F:1F90"), std::nullopt) << "a peer gone already";
  EXPECT_EQ(tcp_peer_owner(table.substr(0, table.find('\n') + 1), "0100007F:C350", "0100007F:1F90"), std::nullopt);
  EXPECT_EQ(tcp_peer_owner("", "0100007F:C350", "0100007F:1F90"), std::nullopt);
  EXPECT_EQ(tcp_peer_owner("header\n   2: 0100007F:C350 0100007F:1F90 01 0:0 0:0 0 x1000 0", "0100007F:C350",
                           "0100007F:1F90"),
            std::nullopt)
      << "an owner that is not a number";
}
