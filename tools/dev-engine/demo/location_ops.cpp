// The location catalogue from the data file, latency measurements around each location's typical figure,
// and the favourites with their revision.
#include "tools/dev-engine/demo/demo_state.hpp"

namespace ortavo::dev_engine::demo {

namespace {

Json locations(const DemoState& s) {
    Json all = s.data.value("locations", Json::array());
    const Json offers = s.data.value("offers", Json::array());
    for (Json& location : all) {
        if (!location.contains("offers")) location["offers"] = offers;
        location.erase("latencyMs");
    }
    // The person's proxies are private locations of the catalogue, reached by connecting to "proxy:<id>".
    for (const Json& proxy : s.proxies) {
        const std::string name = proxy.value("displayName", "");
        all.push_back(Json{{"id", "proxy:" + proxy.value("id", "")},
                           {"displayName", name.empty() ? proxy.value("host", "") : name},
                           {"countryCode", proxy.value("countryCode", Json(nullptr))},
                           {"status", "available"},
                           {"offers", offers}});
    }
    return all;
}

const Json* find_location(const DemoState& s, const std::string& id) {
    auto all = s.data.find("locations");
    if (all == s.data.end() || !all->is_array()) return nullptr;
    for (const Json& location : *all)
        if (location.is_object() && location.value("id", "") == id) return &location;
    return nullptr;
}

// The person's own servers ("selfhost:<id>", reachable when ready) and proxies ("proxy:<id>") are locations too:
// they are measured and can be favourites like the fleet's.
bool private_location_reachable(const DemoState& s, const std::string& id) {
    const auto with_id = [](const Json& list, const std::string& wanted, auto&& also) {
        if (!list.is_array()) return false;
        for (const Json& entry : list)
            if (entry.is_object() && entry.value("id", "") == wanted && also(entry)) return true;
        return false;
    };
    if (id.starts_with("selfhost:")) {
        const Json servers = s.own.is_object() ? s.own.value("servers", Json::array()) : Json::array();
        return with_id(servers, id.substr(9), [](const Json& server) { return server.value("state", "") == "ready"; });
    }
    if (id.starts_with("proxy:")) return with_id(s.proxies, id.substr(6), [](const Json&) { return true; });
    return false;
}

Json favorites(const DemoState& s) {
    return Json{{"locationIds", s.favorites}, {"revision", std::to_string(s.favorites_revision)}};
}

}  // namespace

void add_location_ops(OpTable& table) {
    table["locations.list"] = [](DemoState& s, const Json&) {
        return ok(Json{{"catalog", {{"locations", locations(s)}, {"freshness", "fresh"}}}, {"stale", false}});
    };
    table["latency.measure"] = [](DemoState& s, const Json& request) {
        Json measurements = Json::array();
        auto ids = request.find("locationIds");
        if (ids == request.end() || !ids->is_array()) return refused("E_INVALID_PARAMS", "locationIds");
        for (const Json& id : *ids) {
            const std::string location_id = id.is_string() ? id.get<std::string>() : std::string();
            const Json* location = find_location(s, location_id);
            const bool reachable = location || private_location_reachable(s, location_id);
            if (!reachable) {
                measurements.push_back(Json{{"locationId", location_id}, {"state", "failed"}});
                continue;
            }
            // A little jitter, so a second measurement is not the same figure; a private one is somewhere near.
            const std::int64_t base = location ? location->value("latencyMs", 80)
                                               : 30 + static_cast<std::int64_t>(location_id.size() * 7 % 40);
            const std::int64_t jitter = static_cast<std::int64_t>(++s.serial % 7) - 3;
            measurements.push_back(Json{
                {"locationId", location_id}, {"state", "fresh"}, {"ms", std::max<std::int64_t>(1, base + jitter)}});
        }
        return ok(Json{{"measurements", measurements}, {"intercepted", false}, {"foreignTunnel", false}});
    };
    table["favorites.get"] = [](DemoState& s, const Json&) { return ok(favorites(s)); };
    table["favorites.set"] = [](DemoState& s, const Json& request) {
        auto ids = request.find("locationIds");
        if (ids == request.end() || !ids->is_array()) return refused("E_INVALID_PARAMS", "locationIds");
        Json kept = Json::array();
        for (const Json& id : *ids)
            if (id.is_string() &&
                (find_location(s, id.get<std::string>()) || private_location_reachable(s, id.get<std::string>())))
                kept.push_back(id);
        s.favorites = kept;
        ++s.favorites_revision;
        return ok(favorites(s));
    };
}

}  // namespace ortavo::dev_engine::demo
