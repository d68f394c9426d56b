// The account: its entitlement and plans, a trial, deletion, its devices and the sign-in codes it issues.
#include "tools/dev-engine/demo/demo_state.hpp"

namespace ortavo::dev_engine::demo {

namespace {

Answered signed_out_refusal() { return refused("E_FORBIDDEN", "signed_out"); }

Json* find_by(Json& list, const char* key, const std::string& id) {
    for (Json& item : list)
        if (item.value(key, "") == id) return &item;
    return nullptr;
}

Answered devices_changed(DemoState& s) {
    Answered answered = ok(Json{{"devices", s.devices}});
    answered.then.push_back(event_now(s, "lease", [](DemoState&) { return Json{{"lease", nullptr}}; }));
    return answered;
}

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
        return ok(Json{{"devices", s.devices}});
    };
    table["devices.rename"] = [](DemoState& s, const Json& request) {
        Json* device = find_by(s.devices, "id", text_of(request, "deviceId"));
        if (!device) return refused("E_NOT_FOUND", "device");
        const std::string name = text_of(request, "name");
        if (name.empty()) return refused("E_INVALID_PARAMS", "name");
        (*device)["name"] = name;
        return devices_changed(s);
    };
    table["devices.revoke"] = [](DemoState& s, const Json& request) {
        const std::string id = text_of(request, "deviceId");
        Json* device = find_by(s.devices, "id", id);
        if (!device) return refused("E_NOT_FOUND", "device");
        if (device->value("current", false)) return refused("E_FORBIDDEN", "current_device");
        s.devices.erase(std::ranges::find_if(s.devices, [&](const Json& d) { return d.value("id", "") == id; }));
        return devices_changed(s);
    };
    table["signincode.list"] = [](DemoState& s, const Json&) { return ok(Json{{"codes", s.sign_in_codes}}); };
    table["signincode.issue"] = [](DemoState& s, const Json&) {
        if (!s.signed_in_locked()) return signed_out_refusal();
        const std::string id = "code-" + std::to_string(++s.serial);
        Json code{{"id", id}, {"code", "K7Q2-" + std::to_string(1000 + s.serial % 9000)}, {"expiresAt", now_text(Millis(900000))}};
        s.sign_in_codes.push_back(code);
        return ok(Json{{"code", code}});
    };
    table["signincode.reveal"] = [](DemoState& s, const Json& request) {
        Json* code = find_by(s.sign_in_codes, "id", text_of(request, "codeId"));
        if (!code) return refused("E_NOT_FOUND", "code");
        return ok(Json{{"code", *code}});
    };
    table["signincode.revoke"] = [](DemoState& s, const Json& request) {
        const std::string id = text_of(request, "codeId");
        if (!find_by(s.sign_in_codes, "id", id)) return refused("E_NOT_FOUND", "code");
        s.sign_in_codes.erase(std::ranges::find_if(s.sign_in_codes, [&](const Json& c) { return c.value("id", "") == id; }));
        return ok(Json{{"codes", s.sign_in_codes}});
    };
}

}  // namespace ortavo::dev_engine::demo
