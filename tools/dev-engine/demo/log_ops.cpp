// The engine's log: the data file's lines, stamped when first read.
#include "tools/dev-engine/demo/demo_state.hpp"

namespace ortavo::dev_engine::demo {

void add_log_ops(OpTable& table) {
    table["logs.read"] = [](DemoState& s, const Json& request) {
        if (s.logs.empty() && !s.data.value("logsCleared", false)) {
            std::int64_t age = 0;
            for (Json line : s.data.value("logs", Json::array())) {
                line["at"] = now_text(Millis(-60000 + 1000 * age++));
                s.logs.push_back(std::move(line));
            }
        }
        const std::string source = text_of(request, "source");
        const std::string protocol = text_of(request, "protocol");
        Json records = Json::array();
        for (const Json& line : s.logs)
            if ((source.empty() || line.value("source", "") == source) &&
                (protocol.empty() || line.value("protocol", "") == protocol))
                records.push_back(line);
        const std::size_t limit = request.value("limit", std::size_t{5000});
        const bool truncated = records.size() > limit;
        if (truncated) records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(limit));
        return ok(Json{{"records", records}, {"truncated", truncated}, {"available", true}});
    };
    table["logs.clear"] = [](DemoState& s, const Json&) {
        s.logs = Json::array();
        s.data["logsCleared"] = true;
        return ok();
    };
}

}  // namespace ortavo::dev_engine::demo
