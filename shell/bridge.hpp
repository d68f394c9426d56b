// The page bridge's protocol: the messages a page posts to the bridge's address, the replies and deliveries it
// gets back (all JSON text, never script), which requests are the bridge's, and the routing of an invocation to
// the shell's built-ins or the host's command handler.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.hpp"
#include "shell/invocation.hpp"
#include "shell/shell.hpp"

namespace ortavo::shell {

struct PageInvoke {
  std::string command;
  InvokeBody body;
  std::vector<ortavo::json::Duplicate> repeated;  // members given twice inside the arguments
};
struct PageListen {
  std::string event;
  std::uint64_t id = 0;  // chosen by the page, so its handler is in place before the first delivery
};
struct PageUnlisten {
  std::string event;
  std::uint64_t id = 0;
};
struct PageEmit {
  std::optional<std::string> target;  // emitTo's label; none: every window
  std::string event;
  nlohmann::json payload;
};
struct PageChannel {
  std::uint64_t id = 0;  // a channel the page created; invocations may name it from then on
};
using PageMessage = std::variant<PageInvoke, PageListen, PageUnlisten, PageEmit, PageChannel>;

// The bridge's two addresses under bridge_origin. A page posts each message to the first and gets its reply as
// the answer; it keeps one request to the second waiting, which the host answers with the page's next batch of
// deliveries (a JSON array), and sends the next as it takes that batch.
inline constexpr std::string_view bridge_message_path = "/message";
inline constexpr std::string_view bridge_deliveries_path = "/deliveries";

enum class BridgeRoute { message, deliveries };
struct BridgeRefusal {
  unsigned status;  // the answer's HTTP status
  std::string text;
};
// Which of the bridge's requests this is: a POST to one of its addresses from a page of the application's own
// origin (`origin` is the request's Origin header, none when it has none); anything else is refused, with the
// status and text to answer it with.
std::expected<BridgeRoute, BridgeRefusal> route_bridge_request(std::string_view method, std::string_view uri,
                                                               std::optional<std::string_view> origin);

// The permission a page message needs ("listen", "emitTo", ...); none for an invocation of a host command.
std::optional<std::string_view> required_permission(const PageMessage& message);

// Read with the strict JSON reader: nesting is limited, and members repeated inside an invocation's arguments are
// passed on to its decoders.
std::expected<PageMessage, std::string> parse_page_message(std::string_view text);
// The same for the shell's own copy of a message's text, which it then wipes: a message may carry a secret.
std::expected<PageMessage, std::string> take_page_message(std::span<char> text);

// Event names: letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view event);

std::string encode_reply(const Outcome& outcome);
// An event's payload as the JSON text a delivery carries.
std::string encode_payload(const nlohmann::json& payload);
// The payload is JSON text, passed on as it stands (a record keeps its members' order).
std::string encode_event_delivery(std::string_view event, std::string_view payload_json);
std::string encode_channel_delivery(std::uint64_t channel, std::uint64_t index, const nlohmann::json& message);

bool is_window_builtin(std::string_view command);

// The shell's answer to a name nobody handles.
std::string command_not_found_text(std::string_view command);

// Runs an invocation from a page: a built-in on the calling window when its capability admits the label, else
// the host's command handler, else "Command <name> not found". The invocation is answered exactly once.
void route_invocation(Invocation invocation, const CommandHandler& handler);

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace ortavo::shell
