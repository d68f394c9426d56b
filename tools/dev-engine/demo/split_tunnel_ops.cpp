// Split tunnelling: the mode, cloud and local rule sets with per-mode assignments, the name scan with its
// saved results and review lists, the self test, and sharing sets as links, kept as an engine would and
// reported with a "splittunnel" event after every change.
#include <algorithm>
#include <array>
#include <chrono>

#include "tools/dev-engine/demo/demo_state.hpp"
#include "tools/dev-engine/demo/qr_matrix.hpp"
#include "tools/dev-engine/demo/split_tunnel_rules.hpp"

namespace ortavo::dev_engine::demo {

namespace {

namespace rules = split_rules;

constexpr std::array<std::string_view, 3> split_modes{"off", "only_listed", "bypass"};

std::int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Json& member(Json& object, const char* key, Json fallback) {
    if (!object.contains(key) || object[key].type() != fallback.type()) object[key] = std::move(fallback);
    return object[key];
}

Json& configs(DemoState& s) { return member(s.split_tunnel, "configs", Json::array()); }
Json& status(DemoState& s) { return member(s.split_tunnel, "status", Json::object()); }

Json* find_config(DemoState& s, const std::string& id) {
    for (Json& config : configs(s))
        if (config.value("id", "") == id) return &config;
    return nullptr;
}

bool listed(const Json& ids, const std::string& id) {
    return ids.is_array() && std::ranges::any_of(ids, [&](const Json& each) {
               return each.is_string() && each.get<std::string>() == id;
           });
}

// The sets in force for the current mode: its assignment when there are assignments, else the enabled sets.
std::vector<const Json*> sets_in_force(DemoState& s) {
    const std::string mode = status(s).value("mode", "off");
    const Json& assignments = member(s.split_tunnel, "assignments", Json::array());
    std::vector<const Json*> chosen;
    for (const Json& config : configs(s)) {
        if (assignments.empty()) {
            if (config.value("enabled", false)) chosen.push_back(&config);
            continue;
        }
        for (const Json& assignment : assignments)
            if (assignment.value("mode", "") == mode &&
                listed(assignment.value(config.value("source", "local"), Json::array()), config.value("id", "")))
                chosen.push_back(&config);
    }
    return chosen;
}

void recompute(DemoState& s) {
    Json& st = status(s);
    for (Json& config : configs(s)) config["matcherCount"] = config.value("matchers", Json::array()).size();
    const auto in_force = sets_in_force(s);
    std::size_t rules_in_force = 0;
    for (const Json* config : in_force) rules_in_force += (*config).value("matchers", Json::array()).size();
    const std::string mode = st.value("mode", "off");
    st["effectiveMatcherCount"] = mode == "off" ? 0 : rules_in_force;
    st["enabledCloudCount"] = std::ranges::count_if(
        configs(s), [](const Json& c) { return c.value("source", "") == "cloud" && c.value("enabled", false); });
    const bool empty = mode != "off" && rules_in_force == 0;
    st["effectiveMode"] = empty ? "off" : mode;
    st["effectiveReason"] = empty ? Json("empty_rule_set") : Json(nullptr);
}

Json whole(DemoState& s) {
    return Json{{"splitTunnel", status(s)},
                {"limits", member(s.split_tunnel, "limits", Json::object())},
                {"configs", configs(s)},
                {"assignments", member(s.split_tunnel, "assignments", Json::array())}};
}

// A change: the generations move on, and the answer is followed by the engine's event.
Answered changed(DemoState& s, bool rules_changed) {
    Json& st = status(s);
    st["generation"] = st.value("generation", 0) + 1;
    if (rules_changed) st["ruleSetGeneration"] = st.value("ruleSetGeneration", 0) + 1;
    recompute(s);
    Answered answered = ok(whole(s));
    answered.then.push_back(event_now(s, "splittunnel", [](DemoState& now) {
        return Json{{"splitTunnel", status(now)}};
    }));
    return answered;
}

Json local_matchers(const Json& list) {
    Json out = Json::array();
    if (!list.is_array()) return out;
    for (const Json& rule : list) {
        if (!rule.is_object()) continue;
        const std::string kind = rule.value("kind", ""), value = rule.value("value", "");
        // The front-end sends no display text: the engine shows a suffix rule with its wildcard.
        const std::string shown = kind == "domain_suffix" ? "*." + value : value;
        out.push_back(Json{{"kind", kind}, {"value", value}, {"display", rule.value("display", shown)}});
    }
    return out;
}

// The set inside a payload of the front-end: URL-safe Base64 of its JSON.
std::optional<Json> decode_payload(const std::string& payload) {
    auto text = rules::base64url_decode(payload);
    if (!text) return std::nullopt;
    Json body = Json::parse(*text, nullptr, false);
    if (!body.is_object()) return std::nullopt;
    return body;
}

std::size_t app_rules(const Json& matchers) {
    return std::ranges::count_if(matchers, [](const Json& m) { return m.value("kind", "") == "app"; });
}

Answered store_local(DemoState& s, const Json& request) {
    const std::string id = text_of(request, "configId");
    auto body = decode_payload(text_of(request, "payload"));
    if (id.empty() || !body || body->value("id", "") != id) return refused("E_INVALID_PARAMS", "payload");
    const std::string name = body->value("name", "");
    if (name.empty()) return refused("E_INVALID_PARAMS", "name");
    Json set{{"id", id},
             {"source", "local"},
             {"name", name},
             {"description", nullptr},
             {"revision", body->value("revision", 1)},
             {"enabled", true},
             {"withdrawn", false},
             {"degraded", false},
             {"unknownKindCount", 0},
             {"matchers", local_matchers(body->value("matchers", Json::array()))}};
    if (Json* existing = find_config(s, id)) {
        if (existing->value("source", "") != "local") return refused("E_FORBIDDEN", "a cloud set is read-only");
        set["enabled"] = existing->value("enabled", true);
        set["description"] = (*existing)["description"];
        *existing = std::move(set);
    } else {
        configs(s).push_back(std::move(set));
    }
    return changed(s, true);
}

Answered import_share(DemoState& s, const Json& request) {
    auto text = rules::base64url_decode(text_of(request, "payload"));
    Json body = text ? Json::parse(*text, nullptr, false) : Json();
    if (!body.is_object() || body.value("name", "").empty()) return refused("E_INVALID_PARAMS", "payload");
    // An imported set is always a new one, however often the same link is taken.
    configs(s).push_back(
        Json{{"id", "local-" + std::to_string(++s.serial)},
             {"source", "local"},
             {"name", body.value("name", "")},
             {"description", body.value("description", "").empty() ? Json(nullptr) : body["description"]},
             {"revision", 1},
             {"enabled", false},
             {"withdrawn", false},
             {"degraded", false},
             {"unknownKindCount", 0},
             {"matchers", local_matchers(body.value("matchers", Json::array()))}});
    return changed(s, true);
}

Answered set_op(DemoState& s, const Json& request) {
    const std::string action = text_of(request, "action");
    if (action == "mode") {
        const std::string mode = text_of(request, "mode");
        if (std::ranges::find(split_modes, mode) == split_modes.end()) return refused("E_INVALID_PARAMS", "mode");
        status(s)["mode"] = mode;
        return changed(s, false);
    }
    if (action == "enable" || action == "disable") {
        Json* config = find_config(s, text_of(request, "configId"));
        if (!config) return refused("E_NOT_FOUND", "set");
        if (action == "enable" && config->value("withdrawn", false)) return refused("E_FORBIDDEN", "withdrawn");
        (*config)["enabled"] = action == "enable";
        return changed(s, false);
    }
    if (action == "store") return store_local(s, request);
    if (action == "import") return import_share(s, request);
    if (action == "delete") {
        const std::string id = text_of(request, "configId");
        Json* config = find_config(s, id);
        if (!config) return refused("E_NOT_FOUND", "set");
        if (config->value("source", "") != "local") return refused("E_FORBIDDEN", "a cloud set is read-only");
        auto& list = configs(s).get_ref<Json::array_t&>();
        std::erase_if(list, [&](const Json& c) { return c.value("id", "") == id; });
        for (Json& assignment : member(s.split_tunnel, "assignments", Json::array()))
            if (assignment.contains("local") && assignment["local"].is_array())
                std::erase_if(assignment["local"].get_ref<Json::array_t&>(),
                              [&](const Json& each) { return each == id; });
        return changed(s, true);
    }
    return refused("E_INVALID_PARAMS", "action");
}

bool tunnel_up(const DemoState& s) { return s.tunnel.value("state", "") == "connected"; }

// Whether one of the rules covers a looked-up zone.
bool covered_by(const Json& rules_list, const std::string& zone) {
    for (const Json& rule : rules_list) {
        const std::string value = rule.value("value", "");
        if (value.empty()) continue;
        if (value == zone) return true;
        if (rule.value("kind", "") == "domain_suffix" && zone.size() > value.size() && zone.ends_with("." + value))
            return true;
    }
    return false;
}

Json scan_progress(DemoState& s) {
    Json& watch = s.split_tunnel["watch"];
    const std::int64_t window = watch.value("windowSeconds", 30);
    const std::int64_t elapsed = (steady_ms() - watch.value("startedMs", std::int64_t{0})) / 1000;
    const std::int64_t remaining = std::max<std::int64_t>(0, window - elapsed);
    const std::int64_t seen = std::min<std::int64_t>(elapsed, window);
    return Json{{"watching", remaining > 0},
                {"names", seen * 3 + 2},
                {"queries", seen * 11 + 5},
                {"remainingSeconds", remaining},
                {"dropped", 0}};
}

Json review(DemoState& s) {
    Json& record = member(s.split_tunnel, "review", Json::object());
    member(record, "ignored", Json::array());
    member(record, "dismissed", Json::array());
    return Json{{"review", record}};
}

Json scan_zones(DemoState& s) {
    const Json& ignored = s.split_tunnel["watch"].value("ignored", Json::array());
    Json dismissed = Json::array();
    review(s);
    for (const Json& entry : s.split_tunnel["review"]["dismissed"])
        for (const Json& zone : entry.value("zones", Json::array())) dismissed.push_back(zone);
    Json zones = Json::array();
    for (Json zone : s.split_tunnel.value("zoneSamples", Json::array())) {
        const std::string name = zone.value("zone", "");
        if (listed(dismissed, name)) continue;
        zone["covered"] = covered_by(ignored, name);
        zones.push_back(std::move(zone));
    }
    return zones;
}

Json scan_list(DemoState& s) {
    Json list = Json::array();
    for (const Json& scan : member(s.split_tunnel, "scans", Json::array())) {
        Json entry = scan;
        entry.erase("zones");
        entry["zoneCount"] = scan.value("zones", Json::array()).size();
        list.push_back(std::move(entry));
    }
    return Json{{"scans", list}};
}

Json* find_scan(DemoState& s, const std::string& id) {
    for (Json& scan : member(s.split_tunnel, "scans", Json::array()))
        if (scan.value("id", "") == id) return &scan;
    return nullptr;
}

Answered review_set(DemoState& s, const Json& request) {
    const std::string action = text_of(request, "action");
    review(s);  // makes both lists
    Json& dismissed = s.split_tunnel["review"]["dismissed"];
    Json& ignored = s.split_tunnel["review"]["ignored"];
    if (action == "unignore") {
        const Json matcher = request.value("matcher", Json::object());
        std::erase_if(ignored.get_ref<Json::array_t&>(), [&](const Json& m) {
            return m.value("kind", "") == matcher.value("kind", "") &&
                   m.value("value", "") == matcher.value("value", "");
        });
        return ok(review(s));
    }
    const std::string scan_id = text_of(request, "scanId");
    const std::string zone = text_of(request, "zone");
    Json* scan = find_scan(s, scan_id);
    if (!scan || zone.empty()) return refused("E_NOT_FOUND", "scan");
    Json* entry = nullptr;
    for (Json& each : dismissed)
        if (each.value("scanId", "") == scan_id) entry = &each;
    if (action == "dismiss") {
        if (!entry) {
            dismissed.push_back(Json{{"scanId", scan_id}, {"zones", Json::array()}, {"records", Json::array()}});
            entry = &dismissed.back();
        }
        auto& zones = (*scan)["zones"].get_ref<Json::array_t&>();
        auto found = std::ranges::find_if(zones, [&](const Json& z) { return z.value("zone", "") == zone; });
        if (found == zones.end()) return refused("E_NOT_FOUND", "zone");
        (*entry)["zones"].push_back(zone);
        (*entry)["records"].push_back(*found);
        zones.erase(found);
        return ok(review(s));
    }
    if (action == "restore") {
        if (!entry) return refused("E_NOT_FOUND", "zone");
        auto& records = (*entry)["records"].get_ref<Json::array_t&>();
        auto found = std::ranges::find_if(records, [&](const Json& z) { return z.value("zone", "") == zone; });
        if (found != records.end()) {
            (*scan)["zones"].push_back(*found);
            records.erase(found);
        }
        std::erase_if((*entry)["zones"].get_ref<Json::array_t&>(), [&](const Json& z) { return z == zone; });
        return ok(review(s));
    }
    return refused("E_INVALID_PARAMS", "action");
}

Json verdict(std::string name, std::string check, std::string route, std::string reason) {
    return Json{{"name", std::move(name)},
                {"check", std::move(check)},
                {"route", std::move(route)},
                {"reason", std::move(reason)},
                {"intercepted", true}};
}

Json probe(DemoState& s) {
    const std::string mode = status(s).value("effectiveMode", "off");
    if (!tunnel_up(s))
        return Json{{"available", false},
                    {"reason", "feature_unavailable"},
                    {"verdicts", Json::array()},
                    {"controls", Json::array()}};
    const std::string matched = mode == "bypass" ? "direct" : "tunnel";
    const std::string unmatched = mode == "bypass" ? "tunnel" : mode == "only_listed" ? "direct" : "tunnel";
    Json verdicts = Json::array();
    for (const Json* config : sets_in_force(s)) {
        for (const Json& rule : (*config).value("matchers", Json::array())) {
            if (verdicts.size() >= 4) break;
            const std::string kind = rule.value("kind", ""), value = rule.value("value", "");
            if (mode == "off")
                verdicts.push_back(verdict(value, "rule", "tunnel", "mode_off"));
            else if (kind == "domain_suffix")
                verdicts.push_back(verdict("www." + value, "subdomain", matched, "matched_domain"));
            else if (kind == "domain_exact")
                verdicts.push_back(verdict(value, "rule", matched, "matched_domain"));
            else if (kind == "ip" || kind == "cidr")
                verdicts.push_back(verdict(value, "address", matched, "matched_address"));
        }
    }
    Json controls =
        Json::array({verdict("example.net", "control", unmatched, mode == "off" ? "mode_off" : "unmatched")});
    return Json{{"available", true}, {"reason", nullptr}, {"verdicts", verdicts}, {"controls", controls}};
}

Answered export_share(DemoState& s, const Json& request) {
    Json* config = find_config(s, text_of(request, "configId"));
    if (!config || config->value("source", "") != "local") return refused("E_NOT_FOUND", "set");
    const std::string link = rules::share_link(*config);
    // A link too long for any symbol goes without one; the client then says so in its place.
    const auto matrix = qr_matrix(link);
    const Json& matchers = (*config)["matchers"];
    return ok(Json{{"share",
                    {{"configId", config->value("id", "")},
                     {"name", config->value("name", "")},
                     {"link", link},
                     {"fileName", config->value("name", "") + ".ortavo-split"},
                     {"matcherCount", matchers.size()},
                     {"appRuleCount", app_rules(matchers)},
                     {"qrSize", matrix ? matrix->size : 0},
                     {"qrModules", matrix ? matrix->modules : ""}}}});
}

Json preview(const Json& request) {
    auto token = rules::share_token(text_of(request, "text"));
    auto decoded = token ? rules::base64url_decode(*token) : std::nullopt;
    Json body = decoded ? Json::parse(*decoded, nullptr, false) : Json();
    if (!body.is_object()) return Json{{"accepted", false}, {"refused", token ? "malformed" : "not_a_share"}};
    if (body.value("v", 0) != 1) return Json{{"accepted", false}, {"refused", "unsupported_version"}};
    const Json matchers = local_matchers(body.value("matchers", Json::array()));
    constexpr std::size_t shown = 8;
    Json first = Json::array();
    for (std::size_t i = 0; i < matchers.size() && i < shown; ++i) first.push_back(matchers[i]);
    return Json{{"accepted", true},
                {"refused", nullptr},
                {"payload", *token},
                {"name", body.value("name", "")},
                {"description", body.value("description", "")},
                {"matcherCount", matchers.size()},
                {"appRuleCount", app_rules(matchers)},
                {"matchers", first},
                {"truncated", matchers.size() > shown}};
}

}  // namespace

void add_split_tunnel_ops(OpTable& table) {
    table["splittunnel.get"] = [](DemoState& s, const Json&) {
        recompute(s);
        return ok(whole(s));
    };
    table["splittunnel.revalidate"] = [](DemoState& s, const Json&) {
        status(s)["catalogFetchedAt"] = now_text();
        status(s)["catalogStale"] = false;
        return changed(s, false);
    };
    table["splittunnel.set"] = set_op;
    table["splittunnel.assignments.set"] = [](DemoState& s, const Json& request) {
        const auto modes = request.find("modes");
        if (modes == request.end() || !modes->is_array()) return refused("E_INVALID_PARAMS", "modes");
        Json assignments = Json::array();
        for (const Json& entry : *modes) {
            if (!entry.is_object()) return refused("E_INVALID_PARAMS", "modes");
            assignments.push_back(Json{{"mode", entry.value("mode", "")},
                                       {"cloud", entry.value("cloud", Json::array())},
                                       {"local", entry.value("local", Json::array())}});
        }
        s.split_tunnel["assignments"] = std::move(assignments);
        return changed(s, false);
    };
    table["splittunnel.validateMatcher"] = [](DemoState&, const Json& request) {
        return ok(Json{{"validation", rules::validate_matcher(text_of(request, "kind"), text_of(request, "value"))}});
    };
    table["splittunnel.watch.start"] = [](DemoState& s, const Json& request) {
        if (!tunnel_up(s)) return refused("scan_no_tunnel", "the tunnel is not up");
        const std::int64_t window = std::clamp<std::int64_t>(request.value("windowSeconds", 30), 5, 600);
        s.split_tunnel["watch"] = Json{{"windowSeconds", window},
                                       {"startedMs", steady_ms()},
                                       {"startedAt", now_text()},
                                       {"ignored", request.value("ignored", Json::array())}};
        return ok(scan_progress(s));
    };
    table["splittunnel.watch.progress"] = [](DemoState& s, const Json&) {
        if (!s.split_tunnel.contains("watch") || !s.split_tunnel["watch"].is_object())
            return refused("scan_not_running", "no scan");
        return ok(scan_progress(s));
    };
    table["splittunnel.watch.stop"] = [](DemoState& s, const Json&) {
        if (!s.split_tunnel.contains("watch") || !s.split_tunnel["watch"].is_object())
            return refused("scan_not_running", "no scan");
        Json zones = scan_zones(s);
        Json& watch = s.split_tunnel["watch"];
        s.split_tunnel["lastScan"] = Json{{"startedAt", watch.value("startedAt", "")},
                                          {"windowSeconds", watch.value("windowSeconds", 30)},
                                          {"zones", zones},
                                          {"dropped", 0}};
        s.split_tunnel.erase("watch");
        return ok(Json{{"zones", zones}, {"dropped", 0}});
    };
    table["splittunnel.scans.list"] = [](DemoState& s, const Json&) { return ok(scan_list(s)); };
    table["splittunnel.scans.save"] = [](DemoState& s, const Json& request) {
        if (!s.split_tunnel.contains("lastScan")) return refused("E_NOT_FOUND", "no finished scan");
        Json scan = s.split_tunnel["lastScan"];
        scan["id"] = "scan-" + std::to_string(++s.serial);
        scan["name"] = text_of(request, "name");
        scan["savedAt"] = now_text();
        member(s.split_tunnel, "scans", Json::array()).push_back(std::move(scan));
        return ok(scan_list(s));
    };
    table["splittunnel.scans.get"] = [](DemoState& s, const Json& request) {
        Json* scan = find_scan(s, text_of(request, "scanId"));
        if (!scan) return refused("E_NOT_FOUND", "scan");
        Json answer = scan_list(s);
        answer["scan"] = *scan;
        answer["scan"]["zoneCount"] = (*scan).value("zones", Json::array()).size();
        return ok(std::move(answer));
    };
    table["splittunnel.scans.delete"] = [](DemoState& s, const Json& request) {
        const std::string id = text_of(request, "scanId");
        if (!find_scan(s, id)) return refused("E_NOT_FOUND", "scan");
        std::erase_if(s.split_tunnel["scans"].get_ref<Json::array_t&>(),
                      [&](const Json& scan) { return scan.value("id", "") == id; });
        return ok(scan_list(s));
    };
    table["splittunnel.review.get"] = [](DemoState& s, const Json&) { return ok(review(s)); };
    table["splittunnel.review.set"] = review_set;
    table["splittunnel.probe"] = [](DemoState& s, const Json&) { return ok(Json{{"probe", probe(s)}}); };
    table["splittunnel.export"] = export_share;
    table["splittunnel.preview"] = [](DemoState&, const Json& request) {
        return ok(Json{{"preview", preview(request)}});
    };
}

}  // namespace ortavo::dev_engine::demo
