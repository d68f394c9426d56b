// Updates (a check finds the data file's newer version and downloads it in steps to stage it, as applying one not
// yet downloaded does) and the notice inbox, each reported by its event.
#include <algorithm>

#include "tools/dev-engine/demo/demo_state.hpp"

namespace ortavo::dev_engine::demo {

namespace {

LaterFrame update_moves(DemoState& s, std::uint64_t generation, Millis delay, Json update) {
    return later(s, delay, [generation, update = std::move(update)](DemoState& now) -> std::optional<Json> {
        if (now.update_generation != generation) return std::nullopt;
        now.update = update;
        return now.event_locked("update", Json{{"update", now.update}});
    });
}

Json update_record(const DemoState& s, std::string phase) {
    const Json& update = s.data.at("update");
    Json record{{"phase", std::move(phase)}, {"currentVersion", update.value("currentVersion", "")}};
    if (record["phase"] != "idle") record["availableVersion"] = update.value("availableVersion", "");
    return record;
}

// Downloads the update in four steps from `after` on and stages it.
void downloads(DemoState& s, Answered& answered, std::uint64_t generation, Millis after) {
    for (int step = 1; step <= 4; ++step) {
        Json record = update_record(s, step < 4 ? "downloading" : "staged");
        if (step < 4) record["progressPercent"] = step * 25;
        answered.then.push_back(update_moves(s, generation, after + s.timing.update_step * step, std::move(record)));
    }
}

Answered update_answer(DemoState& s) {
    Answered answered = ok(Json{{"update", s.update}});
    answered.then.push_back(event_now(s, "update", [](DemoState& now) { return Json{{"update", now.update}}; }));
    return answered;
}

Json inbox(const DemoState& s) {
    Json items = s.data.value("notices", Json::array());
    for (Json& item : items)
        if (!item.contains("publishedAt")) item["publishedAt"] = now_text(Millis(-3600000));
    return Json{{"items", items},
                {"desktopAlerts", items},
                {"readIds", s.read_notices},
                {"revision", std::to_string(s.read_notices.size() + 1)},
                {"fetchedAt", now_text()}};
}

Answered inbox_changed(DemoState& s) {
    Answered answered = ok(Json{{"inbox", inbox(s)}});
    answered.then.push_back(event_now(s, "notifications", [](DemoState& now) {
        const Json current = inbox(now);
        const std::size_t unread = current["items"].size() - std::min(current["items"].size(), now.read_notices.size());
        return Json{{"notifications", {{"revision", current["revision"]}, {"unread", unread}}}};
    }));
    return answered;
}

}  // namespace

void add_update_ops(OpTable& table) {
    table["update.status"] = [](DemoState& s, const Json&) { return ok(Json{{"update", s.update}}); };
    table["update.check"] = [](DemoState& s, const Json&) {
        const std::uint64_t generation = ++s.update_generation;
        const bool staged = s.update.value("phase", "idle") == "staged";
        s.update = update_record(s, "checking");
        Answered answered = update_answer(s);
        // A staged update is found staged, not fetched again.
        answered.then.push_back(
            update_moves(s, generation, s.timing.update_step, update_record(s, staged ? "staged" : "available")));
        if (!staged) downloads(s, answered, generation, s.timing.update_step);
        return answered;
    };
    table["update.apply"] = [](DemoState& s, const Json&) {
        const std::string phase = s.update.value("phase", "idle");
        if (phase != "available" && phase != "staged" && phase != "failed")
            return refused("E_BUSY", "no update to apply");
        const std::uint64_t generation = ++s.update_generation;
        if (phase == "staged") {
            s.update = update_record(s, "applying");
            return update_answer(s);
        }
        s.update = update_record(s, "downloading");
        s.update["progressPercent"] = 0;
        Answered answered = update_answer(s);
        downloads(s, answered, generation, Millis(0));
        return answered;
    };
    table["notifications.list"] = [](DemoState& s, const Json&) { return ok(Json{{"inbox", inbox(s)}}); };
    table["notifications.refresh"] = [](DemoState& s, const Json&) { return inbox_changed(s); };
    table["notifications.markRead"] = [](DemoState& s, const Json& request) {
        auto ids = request.find("ids");
        if (ids == request.end() || !ids->is_array()) return refused("E_INVALID_PARAMS", "ids");
        for (const Json& id : *ids)
            if (id.is_string() && std::ranges::find(s.read_notices, id) == s.read_notices.end())
                s.read_notices.push_back(id);
        return inbox_changed(s);
    };
}

}  // namespace ortavo::dev_engine::demo
