// Split tunnelling: a mode and a list of entries the engine keeps and reports with a "splittunnel" event, and
// the checks around it answered as a quiet machine would.
#include <algorithm>
#include <array>

#include "tools/dev-engine/demo/demo_state.hpp"

namespace ortavo::dev_engine::demo {

namespace {

constexpr std::array<std::string_view, 3> split_modes{"off", "only_listed", "bypass"};

Answered changed(DemoState& s) {
    Answered answered = ok(Json{{"splitTunnel", s.split_tunnel}});
    answered.then.push_back(event_now(s, "splittunnel", [](DemoState& now) { return Json{{"splitTunnel", now.split_tunnel}}; }));
    return answered;
}

}  // namespace

void add_split_tunnel_ops(OpTable& table) {
    table["splittunnel.get"] = [](DemoState& s, const Json&) { return ok(Json{{"splitTunnel", s.split_tunnel}}); };
    table["splittunnel.set"] = [](DemoState& s, const Json& request) {
        if (auto mode = text_of(request, "mode"); !mode.empty()) {
            if (std::ranges::find(split_modes, mode) == split_modes.end()) return refused("E_INVALID_PARAMS", "mode");
            s.split_tunnel["mode"] = mode;
        }
        if (auto entries = request.find("entries"); entries != request.end()) {
            if (!entries->is_array()) return refused("E_INVALID_PARAMS", "entries");
            s.split_tunnel["entries"] = *entries;
        }
        return changed(s);
    };
    table["splittunnel.assignments.set"] = [](DemoState& s, const Json& request) {
        if (auto assignments = request.find("assignments"); assignments != request.end() && assignments->is_array())
            s.split_tunnel["assignments"] = *assignments;
        return changed(s);
    };
    table["splittunnel.revalidate"] = [](DemoState& s, const Json&) { return changed(s); };
    table["splittunnel.validateMatcher"] = [](DemoState&, const Json& request) {
        const bool valid = !text_of(request, "matcher").empty();
        return ok(Json{{"valid", valid}, {"problems", valid ? Json::array() : Json::array({"empty"})}});
    };
    table["splittunnel.watch.start"] = [](DemoState& s, const Json&) {
        return ok(Json{{"watch", {{"id", "watch-" + std::to_string(++s.serial)}, {"state", "watching"}}}});
    };
    table["splittunnel.watch.progress"] = [](DemoState&, const Json& request) {
        return ok(Json{{"watch", {{"id", text_of(request, "watchId")}, {"state", "watching"}, {"seen", Json::array()}}}});
    };
    table["splittunnel.watch.stop"] = [](DemoState&, const Json& request) {
        return ok(Json{{"watch", {{"id", text_of(request, "watchId")}, {"state", "stopped"}, {"seen", Json::array()}}}});
    };
    table["splittunnel.export"] = [](DemoState& s, const Json&) { return ok(Json{{"document", s.split_tunnel}}); };
    table["splittunnel.preview"] = [](DemoState& s, const Json&) {
        return ok(Json{{"preview", {{"mode", s.split_tunnel["mode"]}, {"matches", Json::array()}}}});
    };
    table["splittunnel.probe"] = [](DemoState&, const Json&) { return ok(Json{{"verdict", "ok"}}); };
    table["splittunnel.scans.list"] = [](DemoState& s, const Json&) {
        return ok(Json{{"scans", s.split_tunnel.value("scans", Json::array())}});
    };
    table["splittunnel.scans.save"] = [](DemoState& s, const Json& request) {
        Json scan{{"id", "scan-" + std::to_string(++s.serial)}, {"name", text_of(request, "name")}, {"savedAt", now_text()}};
        s.split_tunnel["scans"].push_back(scan);
        return ok(Json{{"scan", scan}});
    };
    table["splittunnel.scans.get"] = [](DemoState& s, const Json& request) {
        for (const Json& scan : s.split_tunnel.value("scans", Json::array()))
            if (scan.value("id", "") == text_of(request, "scanId")) return ok(Json{{"scan", scan}});
        return refused("E_NOT_FOUND", "scan");
    };
    table["splittunnel.scans.delete"] = [](DemoState& s, const Json& request) {
        Json& scans = s.split_tunnel["scans"];
        if (!scans.is_array()) scans = Json::array();
        const std::string id = text_of(request, "scanId");
        std::erase_if(scans.get_ref<Json::array_t&>(), [&](const Json& scan) { return scan.value("id", "") == id; });
        return ok(Json{{"scans", scans}});
    };
    table["splittunnel.review.get"] = [](DemoState& s, const Json&) {
        return ok(Json{{"review", s.split_tunnel.value("review", Json{{"pending", Json::array()}})}});
    };
    table["splittunnel.review.set"] = [](DemoState& s, const Json& request) {
        if (auto review = request.find("review"); review != request.end() && review->is_object()) s.split_tunnel["review"] = *review;
        return ok(Json{{"review", s.split_tunnel.value("review", Json{{"pending", Json::array()}})}});
    };
}

}  // namespace ortavo::dev_engine::demo
