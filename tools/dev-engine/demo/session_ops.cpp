// Sign-in: the demo account's e-mail and password, a device code and a web sign-in that are approved a few
// seconds after they begin, an activation code, sign-out. The passwords it receives are compared, never kept
// or printed.
#include "tools/dev-engine/demo/demo_state.hpp"

namespace ortavo::dev_engine::demo {

namespace {

Json signed_in(const DemoState& s) {
    const Json& account = s.data.at("account");
    return Json{
        {"state", "signed-in"},
        {"account", {{"fingerprint", account.value("email", "")}, {"ortavoId", account.value("ortavoId", "")}}}};
}

Answered status_changed(DemoState& s, Json status) {
    s.auth = std::move(status);
    Answered answered = ok(s.auth);
    answered.then.push_back(event_now(s, "auth", [](DemoState& now) { return Json{{"auth", now.auth}}; }));
    return answered;
}

// A pending sign-in that the account approves after a while, unless a cancel or another begin came first.
Answered pending(DemoState& s, Json answer, Json pending_status) {
    const std::uint64_t generation = ++s.auth_generation;
    s.auth = std::move(pending_status);
    Answered answered = ok(std::move(answer));
    answered.then.push_back(later(s, s.timing.device_code, [generation](DemoState& now) -> std::optional<Json> {
        if (now.auth_generation != generation || now.auth.value("state", "") != "pending") return std::nullopt;
        now.auth = signed_in(now);
        return now.event_locked("auth", Json{{"auth", now.auth}});
    }));
    return answered;
}

}  // namespace

void add_session_ops(OpTable& table) {
    table["auth.status"] = [](DemoState& s, const Json&) { return ok(s.auth); };
    table["auth.password"] = [](DemoState& s, const Json& request) {
        const Json& account = s.data.at("account");
        if (text_of(request, "email") != account.value("email", "") ||
            text_of(request, "password") != account.value("password", ""))
            return refused("E_AUTH_REJECTED", "invalid_credentials");
        ++s.auth_generation;
        return status_changed(s, signed_in(s));
    };
    table["auth.begin"] = [](DemoState& s, const Json&) {
        const std::string code = s.data.at("account").value("deviceCode", "ABCD-1234");
        Json answer{{"userCode", code},
                    {"verificationUri", "https://ortavo.example/activate"},
                    {"verificationUriComplete", "https://ortavo.example/activate?code=" + code},
                    {"expiresAt", now_text(Millis(600000))}};
        return pending(s, answer, Json{{"state", "pending"}});
    };
    table["auth.web.begin"] = [](DemoState& s, const Json&) {
        Json verification{{"requestId", "web-" + std::to_string(s.auth_generation + 1)},
                          {"authorizationUri", "https://ortavo.example/sign-in"},
                          {"expiresAt", now_text(Millis(600000))}};
        return pending(s, verification, Json{{"state", "pending"}, {"webVerification", verification}});
    };
    table["auth.cancel"] = [](DemoState& s, const Json&) {
        ++s.auth_generation;
        if (s.auth.value("state", "") == "pending") s.auth = Json{{"state", "signed-out"}};
        return ok();
    };
    table["auth.activate"] = [](DemoState& s, const Json& request) {
        if (text_of(request, "code") != s.data.at("account").value("activationCode", ""))
            return refused("E_AUTH_REJECTED", "invalid_code");
        ++s.auth_generation;
        return status_changed(s, signed_in(s));
    };
    table["auth.sign-out"] = [](DemoState& s, const Json&) {
        ++s.auth_generation;
        Answered answered = status_changed(s, Json{{"state", "signed-out"}});
        answered.body = accepted();
        return answered;
    };
    for (const char* op : {"auth.signUp", "auth.resendVerification", "auth.resetPassword"})
        table[op] = [](DemoState&, const Json& request) {
            if (text_of(request, "email").find('@') == std::string::npos) return refused("E_INVALID_PARAMS", "email");
            return ok(Json{{"accepted", true}});
        };
}

}  // namespace ortavo::dev_engine::demo
