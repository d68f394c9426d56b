// The link and the engine's own records: hello, subscribe, bootstrap, capabilities, preferences and the
// operations of the engine's own tools that the interface never calls but a peer may.
#include "tools/dev-engine/demo/demo_state.hpp"

namespace ortavo::dev_engine::demo {

void add_link_ops(OpTable& table) {
    table["hello"] = [](DemoState& s, const Json&) {
        return Answered{hello_accepted(Json{{"seq", s.seq},
                                            {"tunnel", s.tunnel},
                                            {"killswitch", s.killswitch},
                                            {"update", s.update},
                                            {"lease", nullptr}}),
                        {}};
    };
    table["subscribe"] = [](DemoState& s, const Json&) {
        Answered answered{subscribed(s.seq), {}};
        answered.then.push_back(event_now(s, "state", [](DemoState& now) { return Json{{"tunnel", now.tunnel}}; }));
        return answered;
    };
    table["ping"] = [](DemoState&, const Json&) { return ok(); };
    table["bootstrap"] = [](DemoState& s, const Json&) {
        Json bootstrap = s.data.value("bootstrap", Json::object());
        const std::string phase = s.update.value("phase", "idle");
        bootstrap["update"] = phase == "idle" || phase == "checking" ? "none" : "optional";
        return ok(Json{{"bootstrap", bootstrap}});
    };
    table["capabilities"] = [](DemoState& s, const Json&) {
        return ok(Json{{"capabilities", {{"engines", s.data.value("engines", Json::array())}}}});
    };
    table["preferences.get"] = [](DemoState& s, const Json&) { return ok(Json{{"preferences", s.preferences}}); };
    table["preferences.set"] = [](DemoState& s, const Json& request) {
        if (auto values = request.find("preferences"); values != request.end() && values->is_object())
            s.preferences.update(*values);
        return ok(Json{{"preferences", s.preferences}});
    };
    table["probe"] = [](DemoState& s, const Json&) {
        return ok(Json{{"probe", {{"reachable", true}, {"tunnel", s.tunnel}}}});
    };
    table["lease.status"] = [](DemoState&, const Json&) { return ok(Json{{"lease", nullptr}}); };
    table["speedtest.status"] = [](DemoState&, const Json&) { return ok(Json{{"speedtest", {{"state", "idle"}}}}); };
    table["speedtest.claim"] = [](DemoState&, const Json&) { return ok(Json{{"claimed", true}}); };
    table["speedtest.run"] = [](DemoState&, const Json&) {
        return ok(Json{{"speedtest",
                        {{"state", "done"},
                         {"downloadBitsPerSecond", 94000000},
                         {"uploadBitsPerSecond", 41000000},
                         {"latencyMs", 23}}}});
    };
}

}  // namespace ortavo::dev_engine::demo
