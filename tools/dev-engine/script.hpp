// What the dev engine does on each connection: an ordered list of steps, then
// answering rules for whatever the client asks afterwards. Tests build scripts
// in C++; the executable reads the same model from a JSON file (README.md).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ortavo::dev_engine {

// Bodies keep the member order they were written in, so a script can send
// members out of byte order and see what the client makes of it.
using Json = nlohmann::ordered_json;
using Millis = std::chrono::milliseconds;

// Wait for the next client frame whose "op" is `op` (any frame when `op` is
// empty) and remember its "id" under `label`. Frames that do not match stay
// queued for later steps and for the rules.
struct AwaitRequest {
    std::string op;
    std::string label;
};

// Send `body` as one frame with "id" set to the id remembered under `to`,
// placed first.
struct Reply {
    std::string to;
    Json body;
};

// Send `body` as one frame as it stands.
struct Send {
    Json body;
};

// Send one frame whose body is this text, which need not be JSON.
struct SendText {
    std::string text;
};

// Write these bytes to the stream with no framing: broken length prefixes,
// frames cut short, oversized announcements.
struct SendBytes {
    std::string bytes;
};

// Send `count` events named `name` with seq first_seq, first_seq + 1, ...,
// each carrying `members` after "event" and "seq".
struct SendEvents {
    std::string name;
    std::uint64_t first_seq = 1;
    std::uint64_t count = 1;
    Json members = Json::object();
};

struct Sleep {
    Millis duration{0};
};

// Close the connection once everything queued has been written.
struct Close {};

// Stop acting: keep reading and logging what the client writes, answer nothing.
struct Hold {};

using Step = std::variant<AwaitRequest, Reply, Send, SendText, SendBytes, SendEvents, Sleep, Close, Hold>;

// How a request for `op` is answered once the steps are done. `answer` holds
// the members after "id"; no answer means the request is never answered.
struct Rule {
    std::string op;
    std::optional<Json> answer;
    Millis delay{0};
};

class Operations;  // default_ops.hpp

struct ConnectionScript {
    ConnectionScript() = default;
    explicit ConnectionScript(std::vector<Step> steps, std::vector<Rule> rules = {}, bool refuse_unknown = true)
        : steps(std::move(steps)), rules(std::move(rules)), refuse_unknown(refuse_unknown) {}

    std::vector<Step> steps;
    std::vector<Rule> rules;
    // Requests without a rule are refused with E_UNKNOWN_OP, or left unanswered.
    bool refuse_unknown = true;
    // Asked before the rules once the steps are done (the default mode's live state).
    std::shared_ptr<Operations> operations;
    // False where the client sends secrets the engine must not keep (the demo's sign-in).
    bool keep_frames = true;
};

// Connection k (counted from 0 for the engine's life) plays connections[k];
// the last entry plays every later connection. An empty script plays the
// default connection.
struct Script {
    std::vector<ConnectionScript> connections;
};

// Answer bodies, without "id" (Reply and the rules add it).
Json hello_accepted(Json snapshot = Json{{"seq", 0}}, std::uint32_t contract_version = 1,
                    std::string_view role = "user");
Json refusal(std::string_view code, std::string_view message = "refused");
Json subscribed(std::uint64_t seq);
Json accepted(Json members = Json::object());
Json event(std::string_view name, std::uint64_t seq, Json members = Json::object());
// The answer to "notifications.list": an inbox holding these desktop notices.
Json notifications_list(Json desktop_alerts = Json::array());

// The hello (remembered as "hello") and the subscription (as "subscribe"),
// both accepted.
std::vector<Step> handshake(Json snapshot = Json{{"seq", 0}}, std::uint64_t subscribe_seq = 0);

// Answers the hello and the subscription, sends a first "state" event, and
// refuses every other operation with E_UNKNOWN_OP.
ConnectionScript default_connection();

// The JSON script format of the executable (README.md).
std::expected<Script, std::string> parse_script(std::string_view text);

}  // namespace ortavo::dev_engine
