// Proxies the person filed: the data file's list, imported lines, renames, countries, pins and forgetting,
// each reported with a "proxies" event. Credentials it receives are kept only as "set", never as given.
#include <algorithm>

#include "tools/dev-engine/demo/demo_state.hpp"

namespace ortavo::dev_engine::demo {

namespace {

Json* find_proxy(DemoState& s, const std::string& id) {
    for (Json& proxy : s.proxies)
        if (proxy.value("id", "") == id) return &proxy;
    return nullptr;
}

Answered listed(DemoState& s, Json answer) {
    Answered answered = ok(std::move(answer));
    answered.then.push_back(event_now(s, "proxies", [](DemoState& now) { return Json{{"proxies", now.proxies}}; }));
    return answered;
}

// An operation on one proxy named by "proxyId" that changes it with `change`.
Handler on_proxy(std::function<std::optional<Answered>(DemoState&, Json&, const Json&)> change) {
    return [change = std::move(change)](DemoState& s, const Json& request) {
        Json* proxy = find_proxy(s, text_of(request, "proxyId"));
        if (!proxy) return refused("E_NOT_FOUND", "proxy");
        if (auto refusal = change(s, *proxy, request)) return std::move(*refusal);
        return listed(s, Json{{"proxy", *proxy}});
    };
}

}  // namespace

void add_proxy_ops(OpTable& table) {
    table["proxy.list"] = [](DemoState& s, const Json&) { return ok(Json{{"proxies", s.proxies}}); };
    table["proxy.get"] = on_proxy([](DemoState&, Json&, const Json&) { return std::optional<Answered>(); });
    table["proxy.rename"] = on_proxy([](DemoState&, Json& proxy, const Json& request) -> std::optional<Answered> {
        const std::string name = text_of(request, "name");
        if (name.empty()) return refused("E_INVALID_PARAMS", "name");
        proxy["name"] = name;
        return std::nullopt;
    });
    table["proxy.country"] = on_proxy([](DemoState&, Json& proxy, const Json& request) {
        proxy["countryCode"] = text_of(request, "countryCode");
        return std::optional<Answered>();
    });
    table["proxy.door"] = on_proxy([](DemoState&, Json& proxy, const Json& request) {
        proxy["door"] = text_of(request, "door");
        return std::optional<Answered>();
    });
    table["proxy.pin"] = on_proxy([](DemoState&, Json& proxy, const Json& request) {
        proxy["pinned"] = request.value("pinned", true);
        return std::optional<Answered>();
    });
    table["proxy.credentials"] = on_proxy([](DemoState&, Json& proxy, const Json&) {
        proxy["credentials"] = "set";
        return std::optional<Answered>();
    });
    table["proxy.check"] = on_proxy([](DemoState&, Json& proxy, const Json&) {
        proxy["lastCheck"] = Json{{"verdict", "ok"}, {"latencyMs", 64}, {"checkedAt", now_text()}};
        return std::optional<Answered>();
    });
    table["proxy.forget"] = [](DemoState& s, const Json& request) {
        const std::string id = text_of(request, "proxyId");
        if (!find_proxy(s, id)) return refused("E_NOT_FOUND", "proxy");
        std::erase_if(s.proxies.get_ref<Json::array_t&>(), [&](const Json& p) { return p.value("id", "") == id; });
        return listed(s, Json{{"proxies", s.proxies}});
    };
    // One proxy a line of "scheme://host:port"; anything else is reported, not filed.
    table["proxy.import"] = [](DemoState& s, const Json& request) {
        Json filed = Json::array(), findings = Json::array();
        std::string text = text_of(request, "text");
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            if (line.empty()) continue;
            const auto scheme = line.find("://");
            const auto colon = line.rfind(':');
            if (scheme == std::string::npos || colon <= scheme + 3) {
                findings.push_back(Json{{"code", "unrecognised_endpoint_shape"}, {"line", line.size()}});
                continue;
            }
            Json proxy{{"id", "px-" + std::to_string(++s.serial)}, {"scheme", line.substr(0, scheme)},
                       {"host", line.substr(scheme + 3, colon - scheme - 3)}, {"port", std::atoi(line.c_str() + colon + 1)},
                       {"name", line.substr(scheme + 3)}, {"countryCode", nullptr}};
            filed.push_back(proxy);
        }
        if (request.value("dryRun", false)) return ok(Json{{"preview", filed}, {"findings", findings}});
        for (const Json& proxy : filed) s.proxies.push_back(proxy);
        return listed(s, Json{{"filed", filed.size()}, {"findings", findings}, {"proxies", s.proxies}});
    };
    table["proxy.importSelected"] = table["proxy.import"];
    table["proxy.connect"] = [](DemoState& s, const Json& request) {
        if (!find_proxy(s, text_of(request, "proxyId"))) return refused("E_NOT_FOUND", "proxy");
        return ok(Json{{"tunnel", s.tunnel}});
    };
    table["proxy.rotate"] = on_proxy([](DemoState&, Json& proxy, const Json&) {
        proxy["rotation"] = Json{{"phase", "done"}, {"outcome", "rotated"}, {"at", now_text()}};
        return std::optional<Answered>();
    });
    table["proxy.rotateCancel"] = [](DemoState&, const Json&) { return ok(); };
    table["proxy.rotateSkipCheck"] = [](DemoState&, const Json&) { return ok(); };
    table["proxy.rotations"] = [](DemoState&, const Json&) { return ok(Json{{"rotations", Json::array()}}); };
    table["proxy.journal"] = [](DemoState&, const Json&) { return ok(Json{{"entries", Json::array()}}); };
    table["proxy.document"] = [](DemoState& s, const Json&) { return ok(Json{{"document", {{"proxies", s.proxies}}}}); };
}

}  // namespace ortavo::dev_engine::demo
