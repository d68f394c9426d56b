#include "tools/dev-engine/script.hpp"

#include <limits>

namespace ortavo::dev_engine {

Json hello_accepted(Json snapshot, std::uint32_t contract_version, std::string_view role) {
    return Json{{"ok", true},
                {"version", contract_version},
                {"role", role},
                {"service", {{"version", "0.0.0-dev"}, {"os", "linux"}}},
                {"snapshot", std::move(snapshot)}};
}

Json refusal(std::string_view code, std::string_view message) {
    return Json{{"ok", false}, {"error", {{"code", code}, {"message", message}}}};
}

Json subscribed(std::uint64_t seq) { return Json{{"ok", true}, {"seq", seq}}; }

Json accepted(Json members) {
    Json body{{"ok", true}};
    for (auto& [key, value] : members.items()) body[key] = value;
    return body;
}

Json notifications_list(Json desktop_alerts) {
    return accepted(Json{{"inbox", {{"desktopAlerts", std::move(desktop_alerts)}}}});
}

Json event(std::string_view name, std::uint64_t seq, Json members) {
    Json body{{"version", 1}, {"event", name}, {"seq", seq}};
    for (auto& [key, value] : members.items()) body[key] = value;
    return body;
}

std::vector<Step> handshake(Json snapshot, std::uint64_t subscribe_seq) {
    return {AwaitRequest{"hello", "hello"}, Reply{"hello", hello_accepted(std::move(snapshot))},
            AwaitRequest{"subscribe", "subscribe"}, Reply{"subscribe", subscribed(subscribe_seq)}};
}

ConnectionScript default_connection() {
    const Json tunnel{{"state", "disconnected"}};
    ConnectionScript connection;
    connection.steps = handshake(Json{{"seq", 0}, {"tunnel", tunnel}}, 1);
    connection.steps.push_back(Send{event("state", 1, Json{{"tunnel", tunnel}})});
    return connection;
}

namespace {

using Failure = std::unexpected<std::string>;

// Small typed getters over one JSON object; every miss names the member.
class Fields {
public:
    Fields(const Json& object, std::string where) : object_(object), where_(std::move(where)) {}

    std::expected<std::string, std::string> text(const char* key, std::optional<std::string> fallback = {}) const {
        auto it = object_.find(key);
        if (it == object_.end()) {
            if (fallback) return *fallback;
            return missing(key);
        }
        if (!it->is_string()) return wrong(key, "a string");
        return it->get<std::string>();
    }

    std::expected<std::uint64_t, std::string> count(const char* key, std::uint64_t fallback) const {
        auto it = object_.find(key);
        if (it == object_.end()) return fallback;
        if (!it->is_number_unsigned()) return wrong(key, "a non-negative integer");
        return it->get<std::uint64_t>();
    }

    std::expected<Json, std::string> value(const char* key, std::optional<Json> fallback = {}) const {
        auto it = object_.find(key);
        if (it == object_.end()) {
            if (fallback) return *fallback;
            return missing(key);
        }
        return *it;
    }

    std::expected<bool, std::string> flag(const char* key, bool fallback) const {
        auto it = object_.find(key);
        if (it == object_.end()) return fallback;
        if (!it->is_boolean()) return wrong(key, "true or false");
        return it->get<bool>();
    }

    const std::string& where() const { return where_; }

private:
    Failure missing(const char* key) const { return Failure(where_ + ": \"" + key + "\" is missing"); }
    Failure wrong(const char* key, const char* what) const {
        return Failure(where_ + ": \"" + key + "\" must be " + what);
    }

    const Json& object_;
    std::string where_;
};

std::expected<Millis, std::string> millis(const Fields& fields, const char* key) {
    auto ms = fields.count(key, 0);
    if (!ms) return Failure(ms.error());
    if (*ms > static_cast<std::uint64_t>(std::numeric_limits<Millis::rep>::max()))
        return Failure(fields.where() + ": \"" + key + "\" is too large");
    return Millis(static_cast<Millis::rep>(*ms));
}

std::expected<std::string, std::string> from_hex(const Fields& fields, std::string_view hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    int high = -1;
    for (char c : hex) {
        if (c == ' ') continue;
        int n = nibble(c);
        if (n < 0) return Failure(fields.where() + ": \"hex\" holds '" + c + "', not a hex digit");
        if (high < 0) {
            high = n;
        } else {
            bytes.push_back(static_cast<char>(high * 16 + n));
            high = -1;
        }
    }
    if (high >= 0) return Failure(fields.where() + ": \"hex\" has an odd number of digits");
    return bytes;
}

// Appends the steps one script entry stands for (a handshake stands for four).
std::expected<void, std::string> parse_step(const Json& entry, std::string where, std::vector<Step>& steps) {
    if (!entry.is_object()) return Failure(where + ": a step must be an object");
    Fields fields(entry, std::move(where));
    auto action = fields.text("do");
    if (!action) return Failure(action.error());

    if (*action == "handshake") {
        auto snapshot = fields.value("snapshot", Json{{"seq", 0}});
        auto seq = fields.count("seq", 0);
        if (!snapshot) return Failure(snapshot.error());
        if (!seq) return Failure(seq.error());
        for (auto& step : handshake(*snapshot, *seq)) steps.push_back(std::move(step));
        return {};
    }
    if (*action == "await") {
        auto op = fields.text("op", "");
        if (!op) return Failure(op.error());
        auto label = fields.text("as", *op);
        if (!label) return Failure(label.error());
        steps.push_back(AwaitRequest{*op, *label});
        return {};
    }
    if (*action == "reply") {
        auto to = fields.text("to");
        auto body = fields.value("body");
        if (!to) return Failure(to.error());
        if (!body) return Failure(body.error());
        if (!body->is_object()) return Failure(fields.where() + ": \"body\" must be an object");
        steps.push_back(Reply{*to, *body});
        return {};
    }
    if (*action == "send") {
        auto body = fields.value("body");
        if (!body) return Failure(body.error());
        steps.push_back(Send{*body});
        return {};
    }
    if (*action == "send_text") {
        auto text = fields.text("text");
        if (!text) return Failure(text.error());
        steps.push_back(SendText{*text});
        return {};
    }
    if (*action == "send_bytes") {
        auto hex = fields.text("hex");
        if (!hex) return Failure(hex.error());
        auto bytes = from_hex(fields, *hex);
        if (!bytes) return Failure(bytes.error());
        steps.push_back(SendBytes{*bytes});
        return {};
    }
    if (*action == "events") {
        auto name = fields.text("name");
        auto first = fields.count("first_seq", 1);
        auto count = fields.count("count", 1);
        auto members = fields.value("members", Json::object());
        if (!name) return Failure(name.error());
        if (!first) return Failure(first.error());
        if (!count) return Failure(count.error());
        if (!members) return Failure(members.error());
        if (!members->is_object()) return Failure(fields.where() + ": \"members\" must be an object");
        steps.push_back(SendEvents{*name, *first, *count, *members});
        return {};
    }
    if (*action == "sleep") {
        auto ms = millis(fields, "ms");
        if (!ms) return Failure(ms.error());
        steps.push_back(Sleep{*ms});
        return {};
    }
    if (*action == "close") {
        steps.push_back(Close{});
        return {};
    }
    if (*action == "hold") {
        steps.push_back(Hold{});
        return {};
    }
    return Failure(fields.where() + ": unknown action \"" + *action + "\"");
}

std::expected<Rule, std::string> parse_rule(const Json& entry, std::string where) {
    if (!entry.is_object()) return Failure(where + ": a rule must be an object");
    Fields fields(entry, std::move(where));
    auto op = fields.text("op");
    auto never = fields.flag("never", false);
    auto delay = millis(fields, "delay_ms");
    if (!op) return Failure(op.error());
    if (!never) return Failure(never.error());
    if (!delay) return Failure(delay.error());
    Rule rule{*op, std::nullopt, *delay};
    if (!*never) {
        auto answer = fields.value("answer");
        if (!answer) return Failure(answer.error());
        if (!answer->is_object()) return Failure(fields.where() + ": \"answer\" must be an object");
        rule.answer = *answer;
    }
    return rule;
}

std::expected<ConnectionScript, std::string> parse_connection(const Json& entry, const std::string& where) {
    if (!entry.is_object()) return Failure(where + " must be an object");
    Fields fields(entry, where);
    ConnectionScript connection;
    auto refuse = fields.flag("refuse_unknown", true);
    if (!refuse) return Failure(refuse.error());
    connection.refuse_unknown = *refuse;

    auto steps = fields.value("steps", Json::array());
    if (!steps) return Failure(steps.error());
    if (!steps->is_array()) return Failure(where + ": \"steps\" must be an array");
    for (std::size_t i = 0; i < steps->size(); ++i) {
        auto done = parse_step((*steps)[i], where + " step " + std::to_string(i + 1), connection.steps);
        if (!done) return Failure(done.error());
    }

    auto rules = fields.value("rules", Json::array());
    if (!rules) return Failure(rules.error());
    if (!rules->is_array()) return Failure(where + ": \"rules\" must be an array");
    for (std::size_t i = 0; i < rules->size(); ++i) {
        auto rule = parse_rule((*rules)[i], where + " rule " + std::to_string(i + 1));
        if (!rule) return Failure(rule.error());
        connection.rules.push_back(std::move(*rule));
    }
    return connection;
}

}  // namespace

std::expected<Script, std::string> parse_script(std::string_view text) {
    Json document = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) return Failure("the script is not JSON");
    if (!document.is_object()) return Failure("the script must be a JSON object");
    auto connections = document.find("connections");
    if (connections == document.end() || !connections->is_array() || connections->empty())
        return Failure("the script needs \"connections\", an array of at least one connection");

    Script script;
    for (std::size_t i = 0; i < connections->size(); ++i) {
        auto connection = parse_connection((*connections)[i], "connection " + std::to_string(i + 1));
        if (!connection) return Failure(connection.error());
        script.connections.push_back(std::move(*connection));
    }
    return script;
}

}  // namespace ortavo::dev_engine
