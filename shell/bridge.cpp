#include "shell/bridge.hpp"

#include <algorithm>
#include <array>

#include "common/json.hpp"
#include "common/wipe.hpp"
#include "shell/capabilities.hpp"
#include "shell/concat.hpp"

namespace ortavo::shell {
namespace {

constexpr std::array<std::string_view, 5> window_builtins = {"window.minimize", "window.toggle_maximize",
                                                             "window.is_maximized", "window.start_dragging",
                                                             "window.internal_toggle_maximize"};

constexpr std::string_view base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::expected<std::string, std::string> text_member(const nlohmann::json& message, const char* key) {
  const auto* text = ortavo::json::find_text(message, key);
  if (text == nullptr) return std::unexpected(concat("bridge message needs the text member \"", key, "\""));
  return *text;
}

std::expected<std::string, std::string> event_member(const nlohmann::json& message) {
  auto event = text_member(message, "event");
  if (event && !is_valid_event_name(*event)) return std::unexpected(concat("invalid event name \"", *event, "\""));
  return event;
}

std::expected<std::uint64_t, std::string> id_member(const nlohmann::json& message) {
  auto id = message.find("id");
  if (id == message.end() || !id->is_number_unsigned()) return std::unexpected("bridge message needs a numeric id");
  return id->get<std::uint64_t>();
}

nlohmann::json payload_member(const nlohmann::json& message) {
  auto found = message.find("payload");
  return found == message.end() ? nlohmann::json() : *found;
}

std::expected<PageMessage, std::string> parse_invoke(nlohmann::json& message,
                                                     const std::vector<ortavo::json::Duplicate>& duplicates) {
  auto command = text_member(message, "command");
  if (!command) return std::unexpected(command.error());
  auto raw = message.find("raw");
  if (raw == message.end()) {
    auto args = message.find("args");
    nlohmann::json value = args == message.end() || args->is_null() ? nlohmann::json::object() : std::move(*args);
    if (!value.is_object()) return std::unexpected("invoke arguments must be an object or a byte body");
    return PageInvoke{std::move(*command), std::move(value), ortavo::json::duplicates_within(duplicates, "args")};
  }
  if (!raw->is_string()) return std::unexpected("a byte body must be base64 text");
  auto bytes = base64_decode(raw->get_ref<const std::string&>());
  if (!bytes) return std::unexpected("a byte body must be base64 text");
  RawBody body{std::move(*bytes), {}};
  auto headers = message.find("headers");
  if (headers != message.end() && !headers->is_null()) {
    if (!headers->is_object()) return std::unexpected("headers must be an object of texts");
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string()) return std::unexpected("headers must be an object of texts");
      std::string lower = name;
      std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
      body.headers[lower] = value.get<std::string>();
    }
  }
  return PageInvoke{std::move(*command), std::move(body), {}};
}

void answer_builtin(Invocation& invocation) {
  auto window = invocation.window();
  if (!window) {
    invocation.reject(window.error());
    return;
  }
  const std::string& name = invocation.command();
  Result<void> done;
  if (name == "window.is_maximized") {
    auto maximized = (*window)->is_maximized();
    if (maximized) {
      invocation.resolve(*maximized);
      return;
    }
    done = std::unexpected(maximized.error());
  } else if (name == "window.minimize") {
    done = (*window)->minimize();
  } else if (name == "window.start_dragging") {
    done = (*window)->start_dragging();
  } else {
    done = (*window)->toggle_maximize();
  }
  if (done)
    invocation.resolve(nullptr);
  else
    invocation.reject(done.error().text);
}

}  // namespace

std::optional<std::string_view> required_permission(const PageMessage& message) {
  struct Visitor {
    std::optional<std::string_view> operator()(const PageInvoke& invoke) const {
      if (is_window_builtin(invoke.command)) return invoke.command;
      return std::nullopt;
    }
    std::optional<std::string_view> operator()(const PageListen&) const { return "listen"; }
    std::optional<std::string_view> operator()(const PageChannel&) const { return std::nullopt; }
    std::optional<std::string_view> operator()(const PageUnlisten&) const { return "unlisten"; }
    std::optional<std::string_view> operator()(const PageEmit& emit) const { return emit.target ? "emitTo" : "emit"; }
  };
  return std::visit(Visitor{}, message);
}

std::expected<PageMessage, std::string> parse_page_message(std::string_view text) {
  auto document = ortavo::json::parse(text);
  if (!document) return std::unexpected(concat("bridge message is not JSON: ", document.error().message));
  nlohmann::json& message = document->value;
  if (!message.is_object()) return std::unexpected("bridge message is not a JSON object");
  auto kind = text_member(message, "kind");
  if (!kind) return std::unexpected(kind.error());
  if (*kind == "invoke") return parse_invoke(message, document->duplicates);
  if (*kind == "listen" || *kind == "unlisten") {
    auto event = event_member(message);
    if (!event) return std::unexpected(event.error());
    auto id = id_member(message);
    if (!id) return std::unexpected(id.error());
    if (*kind == "listen") return PageListen{std::move(*event), *id};
    return PageUnlisten{std::move(*event), *id};
  }
  if (*kind == "channel") {
    auto id = id_member(message);
    if (!id) return std::unexpected(id.error());
    return PageChannel{*id};
  }
  if (*kind == "emit" || *kind == "emitTo") {
    auto event = event_member(message);
    if (!event) return std::unexpected(event.error());
    std::optional<std::string> target;
    if (*kind == "emitTo") {
      auto label = text_member(message, "label");
      if (!label) return std::unexpected(label.error());
      target = std::move(*label);
    }
    return PageEmit{std::move(target), std::move(*event), payload_member(message)};
  }
  return std::unexpected(concat("unknown bridge message kind \"", *kind, "\""));
}

std::expected<PageMessage, std::string> take_page_message(std::span<char> text) {
  auto message = parse_page_message(std::string_view(text.data(), text.size()));
  ortavo::wipe::buffer("page message", text);
  return message;
}

std::expected<BridgeRoute, BridgeRefusal> route_bridge_request(std::string_view method, std::string_view uri,
                                                               std::optional<std::string_view> origin) {
  std::optional<BridgeRoute> route;
  if (uri.starts_with(bridge_origin)) {
    const std::string_view path = uri.substr(bridge_origin.size());
    if (path == bridge_message_path) route = BridgeRoute::message;
    if (path == bridge_deliveries_path) route = BridgeRoute::deliveries;
  }
  if (!route) return std::unexpected(BridgeRefusal{404, concat("no bridge address ", uri)});
  if (method != "POST") return std::unexpected(BridgeRefusal{405, "the bridge takes only POST requests"});
  // A page of another origin, or a request that does not say where it comes from (a no-cors fetch), is no page
  // of ours.
  if (origin != app_origin)
    return std::unexpected(BridgeRefusal{403, "only the application's own pages may use the bridge"});
  return *route;
}

bool is_valid_event_name(std::string_view event) {
  return !event.empty() && std::ranges::all_of(event, [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

namespace {

// Replace invalid UTF-8 instead of throwing: a host text is never worth losing the answer over.
std::string dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string encode_reply(const Outcome& outcome) {
  struct Visitor {
    std::string operator()(const Resolved& ok) const { return R"({"ok":true,"value":)" + dump(ok.value) + "}"; }
    std::string operator()(const ResolvedText& ok) const { return R"({"ok":true,"value":)" + ok.json + "}"; }
    std::string operator()(const ResolvedBytes& ok) const {
      return R"({"ok":true,"bytes":")" + base64_encode(ok.bytes) + "\"}";
    }
    std::string operator()(const Rejected& failed) const {
      return R"({"ok":false,"error":)" + dump(failed.error) + "}";
    }
  };
  return std::visit(Visitor{}, outcome);
}

std::string encode_payload(const nlohmann::json& payload) { return dump(payload); }

std::string encode_event_delivery(std::string_view event, std::string_view payload_json) {
  return R"({"kind":"event","event":)" + dump(nlohmann::json(std::string(event))) + R"(,"payload":)" +
         std::string(payload_json) + "}";
}

// Spliced, not built as an object: that would copy the whole message first, for every event of a flood.
std::string encode_channel_delivery(std::uint64_t channel, std::uint64_t index, const nlohmann::json& message) {
  return R"({"kind":"channel","id":)" + std::to_string(channel) + R"(,"index":)" + std::to_string(index) +
         R"(,"message":)" + dump(message) + "}";
}

bool is_window_builtin(std::string_view command) {
  return std::ranges::find(window_builtins, command) != window_builtins.end();
}

std::string command_not_found_text(std::string_view command) { return concat("Command ", command, " not found"); }

void route_invocation(Invocation invocation, const CommandHandler& handler) {
  if (is_window_builtin(invocation.command())) {
    const auto& capabilities = invocation.app().config().capabilities;
    if (auto refusal = capability_refusal(capabilities, invocation.window_label(), invocation.command())) {
      invocation.reject(*refusal);
      return;
    }
    answer_builtin(invocation);
    return;
  }
  if (handler && handler(invocation)) return;
  invocation.reject(command_not_found_text(invocation.command()));
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t chunk = std::uint32_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) chunk |= std::uint32_t(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) chunk |= bytes[i + 2];
    out += base64_alphabet[(chunk >> 18) & 63];
    out += base64_alphabet[(chunk >> 12) & 63];
    out += i + 1 < bytes.size() ? base64_alphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? base64_alphabet[chunk & 63] : '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t chunk = 0;
    int padding = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      char c = text[i + j];
      std::uint32_t value = 0;
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        ++padding;
      } else {
        if (padding > 0) return std::nullopt;
        auto at = base64_alphabet.find(c);
        if (at == std::string_view::npos) return std::nullopt;
        value = std::uint32_t(at);
      }
      chunk = (chunk << 6) | value;
    }
    out.push_back(std::uint8_t(chunk >> 16));
    if (padding < 2) out.push_back(std::uint8_t(chunk >> 8));
    if (padding < 1) out.push_back(std::uint8_t(chunk));
  }
  return out;
}

}  // namespace ortavo::shell
