// The account: its entitlement and plans, a trial, deletion, its devices and the sign-in codes it issues.
#include "tools/dev-engine/demo/demo_state.hpp"
#include "tools/dev-engine/demo/qr_matrix.hpp"

namespace ortavo::dev_engine::demo {

namespace {

Answered signed_out_refusal() { return refused("E_FORBIDDEN", "signed_out"); }

Json* find_by(Json& list, const char* key, const std::string& id) {
    for (Json& item : list)
        if (item.value(key, "") == id) return &item;
    return nullptr;
}

// The devices with the plan's limit and how many must go to get under it.
Answered devices_listed(DemoState& s) {
    const Json limit = s.data.at("account").value("entitlement", Json::object()).value("deviceLimit", Json(nullptr));
    Json slots = nullptr;
    if (limit.is_number_integer()) {
        const auto over = static_cast<std::int64_t>(s.devices.size()) - limit.get<std::int64_t>();
        slots = over > 0 ? over : 0;
    }
    return ok(Json{{"devices", s.devices}, {"limit", limit}, {"slotsToFree", slots}});
}

// A code as lists show it: everything but the code itself.
Json trace_of(const Json& code) {
    Json trace = code;
    for (const char* secret : {"code", "uri", "qrSize", "qrModules"}) trace.erase(secret);
    return trace;
}

constexpr std::size_t code_limit = 5;

}  // namespace

void add_account_ops(OpTable& table) {
    table["account.status"] = [](DemoState& s, const Json&) {
        if (!s.signed_in_locked()) return signed_out_refusal();
        const Json& account = s.data.at("account");
        return ok(Json{{"standing", "active"},
                       {"ortavoId", account.value("ortavoId", "")},
                       {"entitlement", account.value("entitlement", Json::object())},
                       {"plans", s.data.value("plans", Json::array())}});
    };
    table["account.trial"] = [](DemoState& s, const Json&) {
        if (!s.signed_in_locked()) return signed_out_refusal();
        return ok(Json{{"refused", "already_used"}, {"reason", "trial_already_used"}});
    };
    table["account.delete"] = [](DemoState& s, const Json&) {
        if (!s.signed_in_locked()) return signed_out_refusal();
        s.auth = Json{{"state", "signed-out"}};
        Answered answered = ok(Json{{"accepted", true}});
        answered.then.push_back(event_now(s, "auth", [](DemoState& now) { return Json{{"auth", now.auth}}; }));
        return answered;
    };
    table["devices.list"] = [](DemoState& s, const Json&) {
        if (!s.signed_in_locked()) return signed_out_refusal();
        return devices_listed(s);
    };
    table["devices.rename"] = [](DemoState& s, const Json& request) {
        Json* device = find_by(s.devices, "id", text_of(request, "deviceId"));
        if (!device) return refused("E_NOT_FOUND", "device");
        const std::string name = text_of(request, "name");
        if (name.empty() || name.size() > 80) return refused("E_INVALID_PARAMS", "name");
        (*device)["displayName"] = name;
        return ok(Json{{"name", name}});
    };
    table["devices.revoke"] = [](DemoState& s, const Json& request) {
        const std::string id = text_of(request, "deviceId");
        Json* device = find_by(s.devices, "id", id);
        if (!device) return refused("E_NOT_FOUND", "device");
        if (device->value("current", false)) return refused("E_FORBIDDEN", "current_device");
        s.devices.erase(std::ranges::find_if(s.devices, [&](const Json& d) { return d.value("id", "") == id; }));
        return ok(Json{{"revoked", true}});
    };
    table["signincode.list"] = [](DemoState& s, const Json&) {
        if (!s.signed_in_locked()) return signed_out_refusal();
        Json codes = Json::array();
        for (const Json& code : s.sign_in_codes) codes.push_back(trace_of(code));
        return ok(Json{{"codes", codes}, {"limit", code_limit}});
    };
    table["signincode.issue"] = [](DemoState& s, const Json& request) {
        if (!s.signed_in_locked()) return signed_out_refusal();
        if (s.sign_in_codes.size() >= code_limit) return refused("E_SIGNIN_CODE_REFUSED", "limit_reached");
        const std::string label = text_of(request, "label");
        if (label.empty() || label.size() > 320) return refused("E_INVALID_PARAMS", "label");
        const std::string id = "code-" + std::to_string(++s.serial);
        const std::string secret = "K7Q2-" + std::to_string(1000 + s.serial * 7919 % 9000) + "-" +
                                   std::to_string(1000 + s.serial * 104729 % 9000);
        const std::string uri = "ortavo://sign-in?code=" + secret;
        const auto qr = qr_matrix(uri);
        Json code{{"id", id},
                  {"label", label},
                  {"createdAt", now_text()},
                  {"lastUsedAt", nullptr},
                  {"useCount", 0},
                  {"revealable", true},
                  {"code", secret},
                  {"uri", uri},
                  {"qrSize", qr ? qr->size : 0},
                  {"qrModules", qr ? qr->modules : ""}};
        s.sign_in_codes.push_back(code);
        return ok(Json{{"signInCode", code}});
    };
    table["signincode.reveal"] = [](DemoState& s, const Json& request) {
        Json* code = find_by(s.sign_in_codes, "id", text_of(request, "codeId"));
        if (!code) return refused("E_NOT_FOUND", "code");
        if (!code->value("revealable", false)) return refused("E_SIGNIN_CODE_REFUSED", "not_revealable");
        return ok(Json{{"signInCode", *code}});
    };
    table["signincode.revoke"] = [](DemoState& s, const Json& request) {
        const std::string id = text_of(request, "codeId");
        Json* code = find_by(s.sign_in_codes, "id", id);
        if (!code) return refused("E_NOT_FOUND", "code");
        const Json sessions = code->value("useCount", 0);
        s.sign_in_codes.erase(
            std::ranges::find_if(s.sign_in_codes, [&](const Json& c) { return c.value("id", "") == id; }));
        return ok(Json{{"signInCode", {{"id", id}, {"revokedFamilies", 1}, {"revokedSessions", sessions}}}});
    };
}

}  // namespace ortavo::dev_engine::demo
