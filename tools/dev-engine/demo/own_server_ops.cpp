// Own servers: the data file's servers in every state, deployments and removals whose stages move step by step
// (reported as "ownServerDeployment" events with a rising revision), the host-key question left out when the
// trusted fingerprint matches, grants with their documents and revocation progress, traffic reports, the journal
// and the setup log. The SSH secrets it receives are looked at only to tell a key from a password (and the
// demo's refused password "wrong"); they are never kept, logged or answered back.
#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <functional>

#include "tools/dev-engine/demo/demo_state.hpp"
#include "tools/dev-engine/demo/qr_matrix.hpp"

namespace ortavo::dev_engine::demo {

namespace {

constexpr std::array<std::string_view, 13> deploy_stages{"preflight",   "cover_dns", "packages", "cover", "engine",
                                                         "keys",        "interface", "nat",      "dns",   "firewall",
                                                         "certificate", "service",   "verify"};
constexpr std::array<std::string_view, 11> erase_stages{"removal_scan",       "removal_nat",      "removal_service",
                                                        "removal_interfaces", "removal_firewall", "removal_dns",
                                                        "removal_forwarding", "removal_packages", "removal_keys",
                                                        "removal_binary",     "removal_verify"};
constexpr int package_steps = 6;

Json& own(DemoState& s) {
    if (!s.own.is_object()) s.own = Json::object();
    for (const char* list : {"servers", "journal"})
        if (!s.own.contains(list) || !s.own[list].is_array()) s.own[list] = Json::array();
    for (const char* map : {"details", "grants", "traffic", "runs", "hostKeys", "trusted", "documents"})
        if (!s.own.contains(map) || !s.own[map].is_object()) s.own[map] = Json::object();
    return s.own;
}

bool switched_off(DemoState& s) { return own(s).value("switchedOff", false); }

Millis step_of(DemoState& s) {
    return Millis(own(s).value("stepMs", static_cast<std::int64_t>(s.timing.own_server_step.count())));
}

Json* find_server(DemoState& s, const std::string& id) {
    for (Json& server : own(s)["servers"])
        if (server.value("id", "") == id) return &server;
    return nullptr;
}

std::string made_id(DemoState& s, const char* prefix) { return std::string(prefix) + std::to_string(++s.serial); }

// A stable made-up fingerprint per address, so a second probe of the same machine shows the same key.
std::string fingerprint_of(DemoState& s, const std::string& address) {
    Json& keys = own(s)["hostKeys"];
    if (keys.contains(address) && keys[address].is_string()) return keys[address].get<std::string>();
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::uint64_t h = std::hash<std::string>{}(address);
    std::string text = "SHA256:";
    for (int i = 0; i < 43; ++i) {
        h = h * 6364136223846793005ULL + 1442695040888963407ULL;
        text += alphabet[(h >> 58) & 63];
    }
    return text;
}

std::string access_kind(const std::string& secret) {
    return secret.find("PRIVATE KEY") != std::string::npos ? "key" : "password";
}

Json servers_event(DemoState& s) { return s.event_locked("ownServers", Json{{"ownServers", own(s)["servers"]}}); }

LaterFrame list_event(DemoState& s) {
    return later(s, Millis(0), [](DemoState& now) { return std::optional<Json>(servers_event(now)); });
}

Json run_of(DemoState& s, const std::string& id) {
    Json& runs = own(s)["runs"];
    return runs.contains(id) ? runs[id] : Json(nullptr);
}

Json journal_answer(DemoState& s) {
    Json answer{{"journal", own(s)["journal"]}};
    if (own(s).contains("transcript") && own(s)["transcript"].is_object())
        answer["transcriptServerId"] = own(s)["transcript"].value("serverId", "");
    return answer;
}

void add_journal_entry(DemoState& s, const Json& run, const std::string& outcome, const Json& stage, const Json& code) {
    Json entry{{"id", made_id(s, "j-")},
               {"at", now_text()},
               {"serverId", run.value("serverId", "")},
               {"action", run.value("operation", "deploy")},
               {"outcome", outcome}};
    if (!stage.is_null()) entry["stage"] = stage;
    if (!code.is_null()) entry["code"] = code;
    own(s)["journal"].insert(own(s)["journal"].begin(), entry);
}

// The setup log of a finished run: one entry per stage reached, and the installer's output as plain text (with a
// line that looks like markup, which the client must show as it is).
void write_transcript(DemoState& s, const Json& run) {
    const std::string id = run.value("serverId", "");
    const Json detail = own(s)["details"].value(id, Json::object());
    Json entries = Json::array({Json{{"at", now_text()}, {"note", "connected"}}});
    std::string text = "$ uname -sm\nLinux x86_64\n";
    for (const Json& stage : run["stages"]) {
        const std::string status = stage.value("status", "pending");
        if (status == "pending") continue;
        Json entry{{"at", now_text()}, {"note", "stage"}, {"stage", stage["stage"]}, {"status", status}};
        if (stage.contains("elapsedMs")) entry["elapsedMs"] = stage["elapsedMs"];
        if (stage.contains("code")) entry["code"] = stage["code"];
        entries.push_back(entry);
        text += "$ ortavo-setup " + stage.value("stage", "") + "\n";
        if (stage.value("stage", "") == "packages") text += "Reading package lists... <b>Done</b>\n";
        if (status == "failed") text += "E: Unable to locate package amneziawg-tools\n[exit 100]\n";
    }
    const std::string state = run.value("state", "");
    const std::string outcome = state == "done" ? "succeeded" : state == "cancelled" ? "cancelled" : "failed";
    entries.push_back(Json{{"at", now_text()}, {"note", outcome}});
    own(s)["transcript"] = Json{{"serverId", id},
                                {"host", detail.value("address", "")},
                                {"port", detail.value("sshPort", 22)},
                                {"startedAt", run.value("startedAt", now_text())},
                                {"outcome", outcome},
                                {"entries", entries},
                                {"text", text}};
}

Json new_run(DemoState& s, const std::string& id, const std::string& operation, const Json& plan) {
    Json stages = Json::array();
    const bool deploy = operation == "deploy";
    for (std::string_view name : deploy ? std::vector<std::string_view>(deploy_stages.begin(), deploy_stages.end())
                                        : std::vector<std::string_view>(erase_stages.begin(), erase_stages.end()))
        stages.push_back(Json{{"stage", name}, {"status", "pending"}});
    // The revision keeps growing across the runs of one server, so a new run is always the newer one.
    const Json previous = run_of(s, id);
    const std::int64_t revision = previous.is_object() ? previous.value("revision", std::int64_t{0}) + 1 : 1;
    Json run{{"serverId", id}, {"operation", operation}, {"state", "running"},     {"revision", revision},
             {"elapsedMs", 0}, {"stages", stages},       {"startedAt", now_text()}};
    // Stages that this plan does not need are skipped as the run reaches them.
    const std::string protocol = plan.value("protocolId", "");
    run["_cover"] = protocol == "vless_reality" || protocol == "shadowsocks_reality" || protocol == "hysteria2";
    run["_coverDomain"] = plan.contains("coverDomain");
    run["_fail"] = plan.value("name", "").find("fail") != std::string::npos;
    run["_keepPackages"] = plan.value("keepPackages", false);
    return run;
}

// The run as the engine reports it: without the demo's own bookkeeping members.
Json reported(const Json& run) {
    if (!run.is_object()) return run;
    Json shown = Json::object();
    for (const auto& [key, value] : run.items())
        if (key.empty() || key[0] != '_') shown[key] = value;
    return shown;
}

Json run_event(DemoState& s, const Json& run) {
    return s.event_locked("ownServerDeployment", Json{{"ownServerDeployment", reported(run)}});
}

void finish_run(DemoState& s, Json& run, const std::string& state, const Json& code) {
    run["state"] = state;
    if (!code.is_null()) run["code"] = code;
    const std::string id = run.value("serverId", "");
    Json* server = find_server(s, id);
    Json failed_stage = nullptr;
    for (const Json& stage : run["stages"])
        if (stage.value("status", "") == "failed") failed_stage = stage["stage"];
    if (server) {
        const bool deploy = run.value("operation", "") == "deploy";
        if (state == "done") {
            (*server)["state"] = deploy ? "ready" : "erased";
            (*server)["failureCode"] = nullptr;
        } else {
            (*server)["state"] = deploy ? "failed" : "ready";
            (*server)["failureCode"] = code;
        }
    }
    add_journal_entry(s, run, state == "done" ? "succeeded" : state, failed_stage, code);
    write_transcript(s, run);
}

// One step of the server's run: the running stage advances (packages report progress), the next one starts.
std::optional<Json> advance(DemoState& s, const std::string& id, std::uint64_t generation) {
    if (s.own_run_generation[id] != generation) return std::nullopt;
    Json& runs = own(s)["runs"];
    if (!runs.contains(id) || runs[id].value("state", "") != "running") return std::nullopt;
    Json& run = runs[id];
    const std::int64_t step = step_of(s).count();
    run["revision"] = run.value("revision", 0) + 1;
    run["elapsedMs"] = run.value("elapsedMs", 0) + step;
    Json& stages = run["stages"];
    auto running =
        std::find_if(stages.begin(), stages.end(), [](const Json& st) { return st.value("status", "") == "running"; });
    if (running != stages.end()) {
        Json& stage = *running;
        stage["elapsedMs"] = stage.value("elapsedMs", 0) + step;
        const std::string name = stage.value("stage", "");
        if (name == "packages" && stage.contains("progress")) {
            const int done = stage["progress"].value("done", 0) + 1;
            stage["progress"]["done"] = done;
            if (run.value("_fail", false) && done == package_steps / 2) {
                stage["status"] = "failed";
                stage["code"] = "package_install_failed";
                finish_run(s, run, "failed", "package_install_failed");
                return run_event(s, run);
            }
            if (done < package_steps) return run_event(s, run);
        }
        stage["status"] = "done";
    }
    auto next =
        std::find_if(stages.begin(), stages.end(), [](const Json& st) { return st.value("status", "") == "pending"; });
    while (next != stages.end()) {
        const std::string name = next->value("stage", "");
        const bool skip = (name == "cover_dns" && !run.value("_coverDomain", false)) ||
                          ((name == "cover" || name == "certificate") && !run.value("_cover", false)) ||
                          (name == "removal_packages" && run.value("_keepPackages", false));
        if (!skip) break;
        (*next)["status"] = "skipped";
        ++next;
    }
    if (next == stages.end()) {
        finish_run(s, run, "done", nullptr);
        return run_event(s, run);
    }
    (*next)["status"] = "running";
    if (next->value("stage", "") == "packages") (*next)["progress"] = Json{{"done", 0}, {"total", package_steps}};
    return run_event(s, run);
}

// Starts the server's run moving: one step every step; once it has finished, the list once more, and the chain ends.
void start_moving(DemoState& s, Answered& answered, const std::string& id) {
    const std::uint64_t generation = ++s.own_run_generation[id];
    LaterFrame steps = later(s, step_of(s), [id, generation](DemoState& now) -> std::optional<Json> {
        if (now.own_run_generation[id] != generation) return std::nullopt;
        if (own(now)["runs"][id].value("state", "") != "running") {
            ++now.own_run_generation[id];
            return servers_event(now);
        }
        return advance(now, id, generation);
    });
    steps.repeat = step_of(s);
    answered.then.push_back(std::move(steps));
}

Answered with_run(DemoState& s, const std::string& id) {
    Answered answered = ok(Json{{"deployment", reported(run_of(s, id))}});
    answered.then.push_back(list_event(s));
    return answered;
}

Json plan_of(const Json& request) {
    Json plan = Json::object();
    for (const char* key : {"name", "protocolId", "transportId", "coverSite", "coverDomain", "coverLegend",
                            "realityFingerprint", "listenPort", "mtu", "keepPackages"})
        if (request.contains(key)) plan[key] = request[key];
    return plan;
}

Json probe_check(bool passed, int elapsed) {
    return Json{{"status", passed ? "passed" : "failed"}, {"elapsedMs", elapsed}};
}

Answered probe(DemoState& s, const Json& request) {
    const std::string address = text_of(request, "address");
    const std::string user = text_of(request, "sshUser");
    const std::string trusted = text_of(request, "hostKeyFingerprint");
    if (address.empty() || user.empty()) return refused("E_INVALID_PARAMS", "address and user");
    const Json skipped{{"status", "skipped"}, {"elapsedMs", 0}};
    Json result{{"resolved", probe_check(true, 18)}, {"portOpen", skipped}, {"signedIn", skipped}};
    if (address.find("unreachable") != std::string::npos) {
        result["resolved"] = probe_check(false, 3000);
        result["code"] = "E_HOST_UNREACHABLE";
        return ok(Json{{"probe", result}});
    }
    const int port = request.value("sshPort", 22);
    if (port != 22 && port != 2222) {
        result["portOpen"] = probe_check(false, 2000);
        result["code"] = "E_HOST_UNREACHABLE";
        return ok(Json{{"probe", result}});
    }
    result["portOpen"] = probe_check(true, 41);
    const std::string fingerprint = fingerprint_of(s, address);
    if (!trusted.empty() && trusted != fingerprint) {
        result["signedIn"] = probe_check(false, 60);
        result["code"] = "E_HOST_KEY_CHANGED";
        result["hostKey"] = Json{{"fingerprint", fingerprint}, {"algorithm", "ssh-ed25519"}};
        return ok(Json{{"probe", result}});
    }
    if (text_of(request, "sshSecretOnce") == "wrong") {
        result["signedIn"] = probe_check(false, 240);
        result["code"] = "E_HOST_AUTH_REFUSED";
        return ok(Json{{"probe", result}});
    }
    result["signedIn"] = probe_check(true, 212);
    // The key is asked about only while it is not the one the client trusts.
    if (trusted != fingerprint) result["hostKey"] = Json{{"fingerprint", fingerprint}, {"algorithm", "ssh-ed25519"}};
    result["platform"] = Json{{"kernel", "Linux 6.1.0-18-amd64"},
                              {"architecture", "x86_64"},
                              {"elevated", user == "root"},
                              {"supported", true}};
    const bool leftovers = address.find("leftover") != std::string::npos;
    result["installation"] = Json{{"installed", false}, {"residue", leftovers}};
    return ok(Json{{"probe", result}});
}

Answered deploy(DemoState& s, const Json& request) {
    const std::string address = text_of(request, "address");
    const std::string secret = text_of(request, "sshSecretOnce");
    if (address.empty() || text_of(request, "sshUser").empty()) return refused("E_INVALID_PARAMS", "address and user");
    if (secret.empty()) return refused("E_CREDENTIAL_REQUIRED", "no secret");
    if (address.find("unreachable") != std::string::npos) return refused("E_HOST_UNREACHABLE", "no answer");
    if (secret == "wrong") return refused("E_HOST_AUTH_REFUSED", "login refused");
    const std::string fingerprint = fingerprint_of(s, address);
    const std::string trusted = text_of(request, "hostKeyFingerprint");
    if (!trusted.empty() && trusted != fingerprint) return refused("E_HOST_KEY_CHANGED", "host key");
    const std::string id = made_id(s, "srv-");
    const std::string name = text_of(request, "name");
    const std::string protocol = text_of(request, "protocolId").empty() ? "awg" : text_of(request, "protocolId");
    own(s)["servers"].push_back(Json{{"id", id},
                                     {"name", name},
                                     {"origin", "deployed"},
                                     {"state", "deploying"},
                                     {"createdAt", now_text()},
                                     {"grantCount", 0},
                                     {"connected", false},
                                     {"protocol", protocol},
                                     {"savedAccess", access_kind(secret)}});
    own(s)["details"][id] = Json{{"address", address},
                                 {"sshPort", request.value("sshPort", 22)},
                                 {"sshUser", text_of(request, "sshUser")},
                                 {"protocol", protocol}};
    own(s)["grants"][id] = Json::array();
    Json run = new_run(s, id, "deploy", plan_of(request));
    if (trusted != fingerprint) {
        run["state"] = "awaiting_host_key";
        run["question"] = Json{{"fingerprint", fingerprint}, {"algorithm", "ssh-ed25519"}};
    }
    own(s)["runs"][id] = run;
    Answered answered = with_run(s, id);
    if (trusted == fingerprint) start_moving(s, answered, id);
    return answered;
}

// An operation on one listed server named by "serverId".
Handler on_server(std::function<Answered(DemoState&, Json&, const Json&)> work) {
    return [work = std::move(work)](DemoState& s, const Json& request) {
        Json* server = find_server(s, text_of(request, "serverId"));
        if (!server) return refused("E_NOT_FOUND", "own_server");
        return work(s, *server, request);
    };
}

bool has_access(const Json& server) { return server.value("savedAccess", Json(nullptr)).is_string(); }

Json server_answer(DemoState& s, const Json& server) {
    (void)s;
    return Json{{"server", server}};
}

Json& grants_of(DemoState& s, const std::string& id) {
    Json& grants = own(s)["grants"];
    if (!grants.contains(id) || !grants[id].is_array()) grants[id] = Json::array();
    return grants[id];
}

void count_grants(DemoState& s, Json& server) { server["grantCount"] = grants_of(s, server.value("id", "")).size(); }

// The document with the QR symbol of its text, as a phone would scan it; a grant whose name asks for it gets
// a size no QR symbol has (the symbol's top-left corner).
Json document_of(DemoState& s, const std::string& server_id, const Json& grant) {
    const std::string grant_id = grant.value("id", "");
    const bool broken = grant.value("name", "").find("broken") != std::string::npos;
    const Json detail = own(s)["details"].value(server_id, Json::object());
    const std::string text = "[Interface]\nPrivateKey = demo-" + grant_id + "-not-a-real-key=\nAddress = 10.8.0." +
                             std::to_string(2 + grants_of(s, server_id).size()) +
                             "/32\nDNS = 10.8.0.1\n\n[Peer]\nEndpoint = " + detail.value("address", "203.0.113.10") +
                             ":51820\nAllowedIPs = 0.0.0.0/0, ::/0\n";
    auto symbol = qr_matrix(text).value_or(QrMatrix{});
    if (broken && symbol.size > 24) {
        constexpr int size = 24;
        std::string corner;
        for (int y = 0; y < size; ++y) corner += symbol.modules.substr(static_cast<std::size_t>(y * symbol.size), size);
        symbol = QrMatrix{size, std::move(corner)};
    }
    return Json{{"grantId", grant_id},
                {"fileName", "ortavo-" + grant.value("name", grant_id) + ".conf"},
                {"text", text},
                {"qrSize", symbol.size},
                {"qrModules", symbol.modules}};
}

// A traffic report over the last week: this device, every grant, and a spare key nobody holds.
Json traffic_of(DemoState& s, const std::string& id, bool read) {
    Json& stored = own(s)["traffic"];
    Json report = stored.value(id, Json::object());
    if (!read && report.empty()) return Json{{"serverId", id}, {"supported", true}, {"readAt", ""}};
    Json peers = Json::array();
    std::uint64_t h = std::hash<std::string>{}(id);
    auto days = [&h]() {
        Json list = Json::array();
        const auto now = std::chrono::system_clock::now();
        for (int back = 6; back >= 0; --back) {
            const std::time_t at = std::chrono::system_clock::to_time_t(now - std::chrono::hours(24 * back));
            std::tm utc{};
            gmtime_r(&at, &utc);
            char day[16];
            std::strftime(day, sizeof day, "%Y-%m-%d", &utc);
            h = h * 6364136223846793005ULL + 1442695040888963407ULL;
            list.push_back(Json{{"day", day},
                                {"rx", 40'000'000 + (h >> 40) % 900'000'000},
                                {"tx", 5'000'000 + (h >> 44) % 90'000'000}});
        }
        return list;
    };
    peers.push_back(Json{{"grantId", "device-" + id},
                         {"kind", "device"},
                         {"name", ""},
                         {"days", days()},
                         {"activity", "seen"},
                         {"lastSeenAt", now_text()}});
    bool first = true;
    for (const Json& grant : grants_of(s, id)) {
        Json peer{{"grantId", grant["id"]},
                  {"kind", "shared"},
                  {"name", grant.value("name", "")},
                  {"issuedAt", grant.value("issuedAt", "")}};
        if (first) {
            peer["days"] = days();
            peer["activity"] = "carried";
        } else {
            peer["activity"] = "never";
        }
        first = false;
        peers.push_back(peer);
    }
    peers.push_back(Json{{"grantId", "spare-" + id}, {"kind", "spare"}});
    report = Json{{"serverId", id},       {"supported", true}, {"retainedDays", 30},
                  {"readAt", now_text()}, {"stale", false},    {"installer", report.value("installer", "current")},
                  {"peers", peers}};
    stored[id] = report;
    return report;
}

Json grant_for(DemoState& s, const std::string& name, const Json& variant) {
    Json grant{{"id", made_id(s, "g-")}, {"name", name}, {"issuedAt", now_text()}};
    if (!variant.is_null()) grant["variantId"] = variant;
    return grant;
}

Answered revoke(DemoState& s, Json& server, const Json& request) {
    if (!has_access(server)) return refused("E_CREDENTIAL_REQUIRED", "access");
    const std::string id = server.value("id", "");
    const std::string grant_id = text_of(request, "grantId");
    Json& grants = grants_of(s, id);
    auto it = std::find_if(grants.begin(), grants.end(), [&](const Json& g) { return g.value("id", "") == grant_id; });
    if (it == grants.end()) return refused("E_NOT_FOUND", "grant");
    grants.erase(it);
    count_grants(s, server);
    Answered answered = ok(Json{{"grants", grants}});
    const Millis step = step_of(s);
    const std::string started = now_text();
    int index = 0;
    for (const char* phase : {"connecting", "removing", "checking", "saving", "done"}) {
        answered.then.push_back(
            later(s, step * index, [id, grant_id, started, phase = std::string(phase)](DemoState& now) {
                Json progress{{"serverId", id}, {"grantId", grant_id}, {"phase", phase}, {"startedAt", started}};
                return std::optional<Json>(
                    now.event_locked("ownServerGrantRevocation", Json{{"ownServerGrantRevocation", progress}}));
            }));
        ++index;
    }
    answered.then.push_back(
        later(s, step * index, [](DemoState& now) { return std::optional<Json>(servers_event(now)); }));
    answered.delay = step * (index - 1);
    return answered;
}

}  // namespace

void add_own_server_ops(OpTable& table) {
    table["ownserver.list"] = [](DemoState& s, const Json&) {
        if (switched_off(s)) return refused("E_UNKNOWN_OP", "unknown operation");
        return ok(Json{{"servers", own(s)["servers"]}});
    };
    table["ownserver.journal.list"] = [](DemoState& s, const Json&) {
        if (switched_off(s)) return refused("E_UNKNOWN_OP", "unknown operation");
        return ok(journal_answer(s));
    };
    table["ownserver.journal.clear"] = [](DemoState& s, const Json&) {
        if (switched_off(s)) return refused("E_UNKNOWN_OP", "unknown operation");
        own(s)["journal"] = Json::array();
        own(s).erase("transcript");
        return ok(journal_answer(s));
    };
    table["ownserver.transcript"] = [](DemoState& s, const Json&) {
        return ok(Json{{"transcript", own(s).value("transcript", Json(nullptr))}});
    };
    table["ownserver.probe"] = probe;
    table["ownserver.deploy"] = deploy;
    table["ownserver.coverDns"] = [](DemoState&, const Json& request) {
        const std::string address = text_of(request, "address");
        const std::string domain = text_of(request, "domain");
        if (domain.empty()) return refused("E_INVALID_PARAMS", "domain");
        Json answer{{"verdict", "ok"}, {"expected", Json::array({address})}, {"found", Json::array({address})}};
        if (domain.find("missing") != std::string::npos)
            answer = Json{{"verdict", "missing"}, {"expected", Json::array({address})}, {"found", Json::array()}};
        if (domain.find("elsewhere") != std::string::npos) {
            answer["verdict"] = "mismatch";
            answer["found"] = Json::array({"198.51.100.23"});
        }
        if (domain.find("extra") != std::string::npos) {
            answer["verdict"] = "ambiguous";
            answer["extra"] = Json::array({"198.51.100.24"});
        }
        return ok(Json{{"coverDns", answer}});
    };
    table["ownserver.get"] = on_server([](DemoState& s, Json& server, const Json&) {
        Json detail = own(s)["details"].value(server.value("id", ""), Json::object());
        detail["server"] = server;
        detail["variants"] =
            Json::array({Json{{"variantId", "light"}, {"variantRank", 1}, {"variantLabel", "Light"}},
                         Json{{"variantId", "strong"}, {"variantRank", 2}, {"variantLabel", "Strong"}}});
        detail["deployment"] = reported(run_of(s, server.value("id", "")));
        return ok(Json{{"detail", detail}});
    });
    table["ownserver.acceptHostKey"] = on_server([](DemoState& s, Json& server, const Json& request) {
        const std::string id = server.value("id", "");
        Json& runs = own(s)["runs"];
        if (!runs.contains(id) || runs[id].value("state", "") != "awaiting_host_key")
            return refused("E_NOT_FOUND", "question");
        Json& run = runs[id];
        const std::string asked = run["question"].value("fingerprint", "");
        run.erase("question");
        run["revision"] = run.value("revision", 0) + 1;
        if (!request.value("accepted", false) || text_of(request, "fingerprint") != asked) {
            run["state"] = "cancelled";
            run["code"] = "cancelled";
            own(s)["servers"].erase(
                std::remove_if(own(s)["servers"].begin(), own(s)["servers"].end(),
                               [&](const Json& candidate) { return candidate.value("id", "") == id; }),
                own(s)["servers"].end());
            Answered answered = ok(Json{{"deployment", reported(run)}});
            answered.then.push_back(list_event(s));
            return answered;
        }
        own(s)["trusted"][own(s)["details"][id].value("address", "")] = asked;
        run["state"] = "running";
        Answered answered = with_run(s, id);
        start_moving(s, answered, id);
        return answered;
    });
    table["ownserver.cancel"] = on_server([](DemoState& s, Json& server, const Json&) {
        const std::string id = server.value("id", "");
        Json& runs = own(s)["runs"];
        if (!runs.contains(id) || runs[id].value("state", "") != "running") return refused("E_NOT_FOUND", "no run");
        Json& run = runs[id];
        ++s.own_run_generation[id];
        run["revision"] = run.value("revision", 0) + 1;
        for (Json& stage : run["stages"])
            if (stage.value("status", "") == "running") {
                stage["status"] = "failed";
                stage["code"] = "cancelled";
            }
        finish_run(s, run, "cancelled", "cancelled");
        return with_run(s, id);
    });
    table["ownserver.erase"] = on_server([](DemoState& s, Json& server, const Json& request) {
        if (!has_access(server) && text_of(request, "sshSecretOnce").empty())
            return refused("E_CREDENTIAL_REQUIRED", "access");
        const std::string id = server.value("id", "");
        if (server.value("origin", "") != "deployed") return refused("E_FORBIDDEN", "imported");
        server["state"] = "erasing";
        own(s)["runs"][id] = new_run(s, id, "erase", plan_of(request));
        Answered answered = with_run(s, id);
        start_moving(s, answered, id);
        return answered;
    });
    table["ownserver.redeploy"] = on_server([](DemoState& s, Json& server, const Json& request) {
        if (!has_access(server)) return refused("E_CREDENTIAL_REQUIRED", "access");
        const std::string id = server.value("id", "");
        server["state"] = "deploying";
        if (request.contains("protocolId")) {
            server["protocol"] = request["protocolId"];
            own(s)["details"][id]["protocol"] = request["protocolId"];
        }
        grants_of(s, id) = Json::array();
        count_grants(s, server);
        own(s)["runs"][id] = new_run(s, id, "deploy", plan_of(request));
        Answered answered = with_run(s, id);
        start_moving(s, answered, id);
        return answered;
    });
    table["ownserver.forget"] = on_server([](DemoState& s, Json& server, const Json&) {
        const std::string id = server.value("id", "");
        Json& servers = own(s)["servers"];
        servers.erase(
            std::remove_if(servers.begin(), servers.end(), [&](const Json& c) { return c.value("id", "") == id; }),
            servers.end());
        Answered answered = ok();
        answered.then.push_back(list_event(s));
        return answered;
    });
    table["ownserver.rename"] = on_server([](DemoState& s, Json& server, const Json& request) {
        const std::string name = text_of(request, "name");
        if (name.empty()) return refused("E_INVALID_PARAMS", "name");
        server["name"] = name;
        Answered answered = ok(server_answer(s, server));
        answered.then.push_back(list_event(s));
        return answered;
    });
    table["ownserver.credentialSave"] = on_server([](DemoState& s, Json& server, const Json& request) {
        const std::string secret = text_of(request, "sshSecretOnce");
        if (secret.empty()) return refused("E_INVALID_PARAMS", "secret");
        if (secret == "wrong") return refused("E_HOST_AUTH_REFUSED", "login refused");
        server["savedAccess"] = access_kind(secret);
        return ok(server_answer(s, server));
    });
    table["ownserver.credentialForget"] = on_server([](DemoState& s, Json& server, const Json&) {
        server["savedAccess"] = nullptr;
        return ok(server_answer(s, server));
    });
    table["ownserver.grants"] = on_server([](DemoState& s, Json& server, const Json&) {
        return ok(Json{{"grants", grants_of(s, server.value("id", ""))}});
    });
    table["ownserver.grantIssue"] = on_server([](DemoState& s, Json& server, const Json& request) {
        const std::string name = text_of(request, "name");
        if (name.empty()) return refused("E_INVALID_PARAMS", "name");
        Json grant = grant_for(s, name, request.value("variantId", Json(nullptr)));
        grants_of(s, server.value("id", "")).push_back(grant);
        count_grants(s, server);
        Answered answered = ok(Json{{"grant", grant}});
        answered.then.push_back(list_event(s));
        return answered;
    });
    table["ownserver.grantRename"] = on_server([](DemoState& s, Json& server, const Json& request) {
        for (Json& grant : grants_of(s, server.value("id", "")))
            if (grant.value("id", "") == text_of(request, "grantId")) {
                grant["name"] = text_of(request, "name");
                return ok(Json{{"grant", grant}});
            }
        return refused("E_NOT_FOUND", "grant");
    });
    table["ownserver.grantRevoke"] = on_server(revoke);
    table["ownserver.grantDocument"] = on_server([](DemoState& s, Json& server, const Json& request) {
        const std::string id = server.value("id", "");
        for (const Json& grant : grants_of(s, id))
            if (grant.value("id", "") == text_of(request, "grantId"))
                return ok(Json{{"document", document_of(s, id, grant)}});
        return refused("E_NOT_FOUND", "grant");
    });
    table["ownserver.traffic"] = on_server([](DemoState& s, Json& server, const Json& request) {
        const bool refresh = request.value("refresh", false);
        if (refresh && !has_access(server)) return refused("E_CREDENTIAL_REQUIRED", "access");
        return ok(Json{{"traffic", traffic_of(s, server.value("id", ""), refresh || has_access(server))}});
    });
    table["ownserver.installerUpdate"] = on_server([](DemoState& s, Json& server, const Json&) {
        if (!has_access(server)) return refused("E_CREDENTIAL_REQUIRED", "access");
        const std::string id = server.value("id", "");
        own(s)["traffic"][id]["installer"] = "current";
        Answered answered = ok(Json{{"traffic", traffic_of(s, id, true)}});
        answered.delay = step_of(s) * 3;
        return answered;
    });
    table["ownserver.import"] = [](DemoState& s, const Json& request) {
        const std::string document = text_of(request, "document");
        if (document.find("[Interface]") == std::string::npos && document.rfind("vpn://", 0) != 0)
            return refused("E_NOT_IMPORTABLE", "not a connection document");
        const std::string id = made_id(s, "imp-");
        Json server{{"id", id},
                    {"name", text_of(request, "name")},
                    {"origin", "imported"},
                    {"state", "ready"},
                    {"createdAt", now_text()},
                    {"grantCount", 0},
                    {"connected", false},
                    {"protocol", "awg"}};
        own(s)["servers"].push_back(server);
        Answered answered = ok(Json{{"server", server}});
        answered.then.push_back(list_event(s));
        return answered;
    };
    table["ownserver.connect"] = [](DemoState&, const Json&) { return refused("E_NOT_FOUND", "own_server"); };
}

}  // namespace ortavo::dev_engine::demo
