// Controls that no real engine has: a test (or a person trying the client) pulls them on the engine's own socket
// to play what cannot be made to happen at will, a network that the kill switch holds blocked and an update that
// the service requires. They lay their effects over the operations they change, so those stay as they are.
#include "tools/dev-engine/demo/demo_state.hpp"

namespace ortavo::dev_engine::demo {

namespace {

// The control's answer: the records it changed, each also reported by its event.
Answered changed(DemoState& s, bool tunnel, bool update) {
    Answered answered = ok(Json{{"tunnel", s.tunnel}, {"killswitch", s.killswitch}, {"update", s.update}});
    if (tunnel) {
        answered.then.push_back(event_now(s, "state", [](DemoState& now) { return Json{{"tunnel", now.tunnel}}; }));
        answered.then.push_back(event_now(s, "killswitch", [](DemoState& now) {
            return Json{{"killswitch", now.killswitch}};
        }));
    }
    if (update)
        answered.then.push_back(event_now(s, "update", [](DemoState& now) { return Json{{"update", now.update}}; }));
    return answered;
}

}  // namespace

void add_control_ops(OpTable& table) {
    // The network goes while the kill switch is on: the tunnel fails whatever it was doing (a pending step or
    // tick is voided) and the kill switch stays engaged, so traffic is held until the user reconnects or turns
    // the kill switch off. With the kill switch off nothing would block, so the control is refused.
    table["control.blockNetwork"] = [](DemoState& s, const Json&) {
        if (s.killswitch.value("mode", "off") == "off")
            return refused("E_INVALID_STATE", "the kill switch is off: nothing blocks the network");
        ++s.tunnel_generation;
        Json tunnel{{"state", "failed"}, {"failure", {{"safeCode", "network_failed"}}}};
        if (auto location = text_of(s.tunnel, "locationId"); !location.empty()) tunnel["locationId"] = location;
        s.tunnel = std::move(tunnel);
        s.killswitch["engaged"] = true;
        return changed(s, true, false);
    };

    // The service requires the data file's newer version (`on` false: no longer). While it does, the bootstrap
    // says so and names it, and a start is refused with E_UPDATE_REQUIRED; the update itself is found at once.
    table["control.requireUpdate"] = [](DemoState& s, const Json& request) {
        const auto on = request.find("on");
        s.update_required = on == request.end() || on->get<bool>();
        if (!s.update_required) return changed(s, false, false);
        const std::string phase = s.update.value("phase", "idle");
        if (phase != "idle" && phase != "checking") return changed(s, false, false);
        ++s.update_generation;
        const Json& update = s.data.at("update");
        s.update = Json{{"phase", "available"},
                        {"currentVersion", update.value("currentVersion", "")},
                        {"availableVersion", update.value("availableVersion", "")}};
        return changed(s, false, true);
    };

    auto bootstrap = table.at("bootstrap");
    table["bootstrap"] = [bootstrap](DemoState& s, const Json& request) {
        Answered answered = bootstrap(s, request);
        if (!s.update_required || !answered.body.contains("bootstrap")) return answered;
        const std::string version = s.data.at("update").value("availableVersion", "");
        Json& record = answered.body["bootstrap"];
        record["update"] = "required";
        record["latestVersion"] = version;
        record["minimumSupportedVersion"] = version;
        return answered;
    };
    auto start = table.at("start");
    table["start"] = [start](DemoState& s, const Json& request) {
        if (s.update_required) return refused("E_UPDATE_REQUIRED", "this client version can no longer connect");
        return start(s, request);
    };
}

}  // namespace ortavo::dev_engine::demo
