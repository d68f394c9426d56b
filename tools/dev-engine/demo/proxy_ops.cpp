// Proxies the person filed: the data file's list, imported lines with the engine's parse report and questions,
// countries, doors, pins, checks, address rotations, share documents and forgetting, each change reported with
// a "proxies" event and noted in the proxy journal. Passwords it receives are never kept, answered or logged;
// a user name is kept only to be shown back in the proxy's detail.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "tools/dev-engine/demo/demo_state.hpp"

namespace ortavo::dev_engine::demo {

namespace {

constexpr std::array<std::string_view, 4> doors{"socks5", "http", "https", "socks4"};

bool known_door(std::string_view door) { return std::ranges::find(doors, door) != doors.end(); }

Json* find_proxy(DemoState& s, const std::string& id) {
    for (Json& proxy : s.proxies)
        if (proxy.value("id", "") == id) return &proxy;
    return nullptr;
}

Json& private_of(DemoState& s, const std::string& id) {
    Json& entry = s.proxy_private[id];
    if (!entry.is_object()) entry = Json::object();
    return entry;
}

void note(DemoState& s, std::string_view action, std::string_view outcome, const std::string& proxy_id,
          std::optional<std::string> code = std::nullopt, std::optional<std::size_t> count = std::nullopt) {
    s.proxy_journal.push_back(Json{{"at", now_text()},
                                   {"action", action},
                                   {"outcome", outcome},
                                   {"proxyId", proxy_id.empty() ? Json(nullptr) : Json(proxy_id)},
                                   {"code", code ? Json(*code) : Json(nullptr)},
                                   {"count", count ? Json(*count) : Json(nullptr)}});
    // The engine keeps the last few hundred actions.
    if (s.proxy_journal.size() > 300) s.proxy_journal.erase(s.proxy_journal.begin());
}

Answered listed(DemoState& s, Json answer) {
    Answered answered = ok(std::move(answer));
    answered.then.push_back(event_now(s, "proxies", [](DemoState& now) { return Json{{"proxies", now.proxies}}; }));
    return answered;
}

// An operation on one proxy named by "proxyId" that changes it with `change`; answered with the proxy.
Handler on_proxy(std::string action, std::function<std::optional<Answered>(DemoState&, Json&, const Json&)> change) {
    return [action = std::move(action), change = std::move(change)](DemoState& s, const Json& request) {
        const std::string id = text_of(request, "proxyId");
        Json* proxy = find_proxy(s, id);
        if (!proxy) return refused("E_NOT_FOUND", "unknown_access");
        if (auto refusal = change(s, *proxy, request)) {
            note(s, action, "failed", id, "invalid_record");
            return std::move(*refusal);
        }
        note(s, action, "succeeded", id);
        return listed(s, Json{{"proxy", *proxy}});
    };
}

std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

std::vector<std::string> split(std::string_view text, char by) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(by, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::optional<int> port_of(std::string_view text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return port;
}

struct Candidate {
    std::string host, name, door;
    int port = 0;
    std::string username;  // the password that came with it is dropped at once
    bool credentials = false;
};

struct Parse {
    std::vector<Candidate> candidates;
    Json unparsed = Json::array();
    Json question = nullptr;
    std::size_t duplicates = 0;
};

// One entry a line: "scheme://[user:pass@]host:port", "host:port" (its kind asked unless the door was given)
// or "host:port:user:pass" (its field order asked unless given).
Parse parse_lines(const std::string& text, const std::string& door, const std::string& field_order) {
    Parse parse;
    const auto lines = split(text, '\n');
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string line = trimmed(lines[index]);
        const int number = static_cast<int>(index + 1);
        if (line.empty() || line.starts_with('#')) continue;
        auto unparsed = [&](std::string_view reason) {
            parse.unparsed.push_back(Json{{"line", number}, {"reason", reason}, {"text", line.substr(0, 120)}});
        };
        Candidate candidate;
        std::string rest = line;
        if (const auto scheme = line.find("://"); scheme != std::string::npos) {
            candidate.door = lower(line.substr(0, scheme));
            if (!known_door(candidate.door)) {
                unparsed(candidate.door == "ss" ? "shadowsocks_out_of_scope" : "unsupported_scheme");
                continue;
            }
            rest = line.substr(scheme + 3);
            if (const auto at = rest.rfind('@'); at != std::string::npos) {
                const auto login = split(rest.substr(0, at), ':');
                if (login.size() != 2 || login[0].empty()) {
                    unparsed("incomplete_credentials");
                    continue;
                }
                candidate.username = login[0];
                candidate.credentials = true;
                rest = rest.substr(at + 1);
            }
        }
        auto parts = split(rest, ':');
        if (parts.size() == 4 && candidate.door.empty()) {
            if (field_order.empty()) {
                if (parse.question.is_null())
                    parse.question = Json{{"kind", "field_order"},
                                          {"sample", line},
                                          {"hostFirst", parts[0] + ":" + parts[1]},
                                          {"credentialsFirst", parts[2] + ":" + parts[3]}};
                continue;
            }
            if (field_order == "credentials_first") std::rotate(parts.begin(), parts.begin() + 2, parts.end());
            candidate.username = parts[2];
            candidate.credentials = !parts[2].empty();
            parts.resize(2);
        }
        if (parts.size() != 2 || parts[0].empty()) {
            unparsed("unrecognised_endpoint_shape");
            continue;
        }
        const auto port = port_of(parts[1]);
        if (!port) {
            unparsed("port_not_a_number");
            continue;
        }
        if (*port < 1 || *port > 65535) {
            unparsed("port_out_of_range");
            continue;
        }
        if (candidate.door.empty()) {
            if (door.empty()) {
                if (parse.question.is_null()) parse.question = Json{{"kind", "entry_kind"}, {"sample", line}};
                continue;
            }
            candidate.door = door;
        }
        candidate.host = lower(parts[0]);
        candidate.port = *port;
        candidate.name = candidate.host;
        const bool seen = std::ranges::any_of(parse.candidates, [&](const Candidate& other) {
            return other.host == candidate.host && other.port == candidate.port && other.door == candidate.door;
        });
        if (seen) {
            ++parse.duplicates;
            continue;
        }
        parse.candidates.push_back(std::move(candidate));
    }
    return parse;
}

Json doors_of(const Candidate& candidate) {
    return Json::array({Json{{"door", candidate.door}, {"port", candidate.port}}});
}

Json report_of(const Parse& parse) {
    Json candidates = Json::array();
    for (const Candidate& candidate : parse.candidates)
        candidates.push_back(Json{{"host", candidate.host},
                                  {"name", candidate.name},
                                  {"doors", doors_of(candidate)},
                                  {"hasCredentials", candidate.credentials},
                                  {"rotationAvailable", false},
                                  {"expiry", {{"state", "unknown"}}},
                                  {"countryCode", nullptr}});
    Json notices = Json::array();
    if (parse.duplicates > 0)
        notices.push_back(Json{{"kind", "duplicates_collapsed"}, {"line", nullptr}, {"count", parse.duplicates}});
    return Json{{"candidates", candidates},       {"unparsed", parse.unparsed}, {"notices", notices},
                {"duplicates", parse.duplicates}, {"question", parse.question}, {"inputFailure", nullptr}};
}

Json file(DemoState& s, const Candidate& candidate, const std::string& name, const std::string& source) {
    const std::string id = "px-" + std::to_string(++s.serial);
    Json proxy{{"id", id},
               {"displayName", name.empty() ? candidate.name : name},
               {"host", candidate.host},
               {"doors", doors_of(candidate)},
               {"preferredDoor", candidate.door},
               {"hasCredentials", candidate.credentials},
               {"rotationAvailable", false},
               {"expiry", {{"state", "unknown"}}},
               {"createdAt", now_text()},
               {"source", source},
               {"countryCode", nullptr},
               {"pinnedToHome", false}};
    if (candidate.credentials) private_of(s, id)["username"] = candidate.username;
    s.proxies.push_back(proxy);
    return proxy;
}

Answered import(DemoState& s, const Json& request, bool selected) {
    const std::string door = text_of(request, "door"), order = text_of(request, "fieldOrder");
    if (!door.empty() && !known_door(door)) return refused("E_INVALID_PARAMS", "door");
    const std::string source = text_of(request, "source").empty() ? "text" : text_of(request, "source");
    const Parse parse = parse_lines(text_of(request, "text"), door, order);
    const Json report = report_of(parse);
    const bool commit = selected || request.value("commit", false);
    if (!commit || !parse.question.is_null()) return ok(Json{{"report", report}, {"filed", Json::array()}});
    Json filed = Json::array();
    if (selected) {
        const Json picks = request.value("picks", Json::array()), names = request.value("names", Json::array());
        for (std::size_t i = 0; i < picks.size(); ++i) {
            if (!picks[i].is_number_integer()) continue;
            const auto pick = picks[i].get<std::int64_t>();
            if (pick < 0 || static_cast<std::size_t>(pick) >= parse.candidates.size()) continue;
            const std::string name = i < names.size() && names[i].is_string() ? names[i].get<std::string>() : "";
            filed.push_back(file(s, parse.candidates[static_cast<std::size_t>(pick)], name, source));
        }
    } else {
        for (const Candidate& candidate : parse.candidates) filed.push_back(file(s, candidate, "", source));
    }
    note(s, "import", filed.empty() ? "failed" : "succeeded", "", std::nullopt, filed.size());
    return listed(s, Json{{"report", report}, {"filed", filed}});
}

// Readings of the exit address as the demo's rotation page gives them: a new address each rotation.
Json reading(DemoState& s, std::uint64_t exit) {
    return Json{{"kind", "measured"},
                {"address", "203.0.113." + std::to_string(10 + exit % 200)},
                {"target", "https://ifconfig.example/ip"},
                {"elapsedMs", 40 + s.serial % 90},
                {"reason", nullptr}};
}

Json detail(DemoState& s, const Json& proxy) {
    const Json& extra = private_of(s, proxy.value("id", ""));
    return Json{{"proxy", proxy},
                {"host", proxy.value("host", "")},
                {"username", extra.value("username", Json(nullptr))},
                {"rotationUrl", extra.value("rotationUrl", Json(nullptr))}};
}

std::string display_name(const Json& proxy) {
    const std::string name = proxy.value("displayName", "");
    return name.empty() ? proxy.value("host", "") : name;
}

}  // namespace

void add_proxy_ops(OpTable& table) {
    table["proxy.list"] = [](DemoState& s, const Json&) { return ok(Json{{"proxies", s.proxies}}); };
    table["proxy.get"] = [](DemoState& s, const Json& request) {
        Json* proxy = find_proxy(s, text_of(request, "proxyId"));
        if (!proxy) return refused("E_NOT_FOUND", "unknown_access");
        return ok(Json{{"proxyDetail", detail(s, *proxy)}});
    };
    table["proxy.rename"] =
        on_proxy("rename", [](DemoState&, Json& proxy, const Json& request) -> std::optional<Answered> {
            const std::string name = trimmed(text_of(request, "name"));
            if (name.empty()) return refused("E_INVALID_PARAMS", "name");
            proxy["displayName"] = name;
            return std::nullopt;
        });
    table["proxy.country"] =
        on_proxy("edit", [](DemoState&, Json& proxy, const Json& request) -> std::optional<Answered> {
            const std::string code = text_of(request, "countryCode");
            if (!code.empty() && code.size() != 2) return refused("E_INVALID_PARAMS", "countryCode");
            proxy["countryCode"] = code.empty() ? Json(nullptr) : Json(code);
            return std::nullopt;
        });
    table["proxy.door"] =
        on_proxy("set_door", [](DemoState&, Json& proxy, const Json& request) -> std::optional<Answered> {
            const std::string door = text_of(request, "door");
            const bool offered = std::ranges::any_of(proxy.value("doors", Json::array()),
                                                     [&](const Json& d) { return d.value("door", "") == door; });
            if (!offered) return refused("E_INVALID_PARAMS", "door");
            proxy["preferredDoor"] = door;
            return std::nullopt;
        });
    table["proxy.pin"] = on_proxy("edit", [](DemoState&, Json& proxy, const Json& request) {
        proxy["pinnedToHome"] = request.value("pinned", true);
        return std::optional<Answered>();
    });
    // Secret-bearing: only whether a password came is kept.
    table["proxy.credentials"] = on_proxy("edit", [](DemoState& s, Json& proxy, const Json& request) {
        const std::string username = text_of(request, "username");
        Json& extra = private_of(s, proxy.value("id", ""));
        if (username.empty())
            extra.erase("username");
        else
            extra["username"] = username;
        proxy["hasCredentials"] = !username.empty() || !text_of(request, "password").empty();
        return std::optional<Answered>();
    });
    table["proxy.check"] = [](DemoState& s, const Json& request) {
        const std::string id = text_of(request, "proxyId");
        Json* proxy = find_proxy(s, id);
        if (!proxy) return refused("E_NOT_FOUND", "unknown_access");
        ++s.serial;
        if (proxy->value("expiry", Json::object()).value("state", "") == "expired") {
            note(s, "check", "failed", id, "access_expired");
            return ok(Json{{"reading", {{"kind", "failed"}, {"reason", "access_expired"}}}});
        }
        const Json& extra = private_of(s, id);
        note(s, "check", "succeeded", id);
        return ok(Json{{"reading", reading(s, extra.value("exit", std::uint64_t{0}))}});
    };
    table["proxy.forget"] = [](DemoState& s, const Json& request) {
        const std::string id = text_of(request, "proxyId");
        if (!find_proxy(s, id)) return refused("E_NOT_FOUND", "unknown_access");
        std::erase_if(s.proxies.get_ref<Json::array_t&>(), [&](const Json& p) { return p.value("id", "") == id; });
        s.proxy_private.erase(id);
        note(s, "forget", "succeeded", id);
        return listed(s, Json::object());
    };
    table["proxy.import"] = [](DemoState& s, const Json& request) { return import(s, request, false); };
    table["proxy.importSelected"] = [](DemoState& s, const Json& request) { return import(s, request, true); };
    table["proxy.connect"] = [](DemoState& s, const Json& request) {
        const std::string id = text_of(request, "proxyId");
        if (!find_proxy(s, id)) return refused("E_NOT_FOUND", "unknown_access");
        note(s, "connect", "succeeded", id);
        return ok(Json{{"tunnel", s.tunnel}});
    };
    // The demo's rotation page answers at once, so a run is over by the time the answer goes out.
    table["proxy.rotate"] = [](DemoState& s, const Json& request) {
        const std::string id = text_of(request, "proxyId");
        Json* proxy = find_proxy(s, id);
        if (!proxy) return refused("E_NOT_FOUND", "unknown_access");
        Json& extra = private_of(s, id);
        if (!proxy->value("rotationAvailable", false)) {
            note(s, "rotate", "failed", id, "rotation_url_unavailable");
            return refused("E_INVALID_PARAMS", "rotation_url_unavailable");
        }
        const std::uint64_t before = extra.value("exit", std::uint64_t{0});
        extra["exit"] = before + 1 + s.serial % 7;
        const std::string started = now_text();
        const std::string run_id = "run-" + std::to_string(++s.serial);
        Json run{{"id", run_id},
                 {"startedAt", started},
                 {"finishedAt", now_text(Millis(1800))},
                 {"outcome", "completed"},
                 {"before", reading(s, before)},
                 {"after", reading(s, extra.value("exit", std::uint64_t{0}))},
                 {"verdict", "changed"},
                 {"status", "ok"},
                 {"transportReason", nullptr},
                 {"verdictReason", nullptr},
                 {"answer",
                  {{"statusCode", 200},
                   {"body", "{\"ok\":true}"},
                   {"bodyByteCount", 11},
                   {"elapsedMs", 320},
                   {"contentType", "application/json"},
                   {"hint", "ok"},
                   {"message", nullptr},
                   {"statedAddress", nullptr},
                   {"retryAfter", nullptr}}}};
        if (!extra["runs"].is_array()) extra["runs"] = Json::array();
        extra["runs"].push_back(run);
        note(s, "rotate", "succeeded", id);
        Json rotation{{"accessId", id},          {"phase", "idle"},
                      {"runId", run_id},         {"startedAt", started},
                      {"settleUntil", nullptr},  {"cooldownUntil", nullptr},
                      {"probeAttempt", nullptr}, {"before", nullptr},
                      {"answer", nullptr},       {"last", run}};
        Answered answered = ok(Json{{"rotation", rotation}});
        answered.then.push_back(event_now(s, "proxyRotation", [rotation](DemoState&) {
            return Json{{"proxyRotation", rotation}};
        }));
        return answered;
    };
    auto idle = [](DemoState& s, const Json& request) {
        const std::string id = text_of(request, "proxyId");
        if (!find_proxy(s, id)) return refused("E_NOT_FOUND", "unknown_access");
        return ok(Json{{"rotation", {{"accessId", id}, {"phase", "idle"}}}});
    };
    table["proxy.rotateCancel"] = idle;
    table["proxy.rotateSkipCheck"] = idle;
    table["proxy.rotations"] = [](DemoState& s, const Json& request) {
        const std::string id = text_of(request, "proxyId");
        if (!find_proxy(s, id)) return refused("E_NOT_FOUND", "unknown_access");
        return ok(Json{{"proxyRuns", private_of(s, id).value("runs", Json::array())}});
    };
    table["proxy.journal"] = [](DemoState& s, const Json&) { return ok(Json{{"proxyJournal", s.proxy_journal}}); };
    // The document names the endpoint and the user, never a password.
    table["proxy.document"] = [](DemoState& s, const Json& request) {
        const std::string id = text_of(request, "proxyId");
        Json* proxy = find_proxy(s, id);
        if (!proxy) return refused("E_NOT_FOUND", "unknown_access");
        const std::string user = private_of(s, id).value("username", "");
        std::string text = "# " + display_name(*proxy) + "\n";
        for (const Json& door : proxy->value("doors", Json::array()))
            text += door.value("door", "") + "://" + (user.empty() ? "" : user + "@") + proxy->value("host", "") + ":" +
                    std::to_string(door.value("port", 0)) + "\n";
        note(s, "share", "succeeded", id);
        return ok(Json{{"proxyDocument", {{"text", text}, {"fileName", display_name(*proxy) + ".txt"}}}});
    };
}

}  // namespace ortavo::dev_engine::demo
