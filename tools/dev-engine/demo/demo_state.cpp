#include "tools/dev-engine/demo/demo_state.hpp"

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>

namespace ortavo::dev_engine::demo {

Json DemoState::event_locked(std::string_view name, Json members) { return event(name, ++seq, std::move(members)); }

LaterFrame later(DemoState& state, Millis delay, std::function<std::optional<Json>(DemoState&)> make) {
    return LaterFrame{delay, [&state, make = std::move(make)] {
                          std::lock_guard lock(state.mutex);
                          return make(state);
                      }};
}

LaterFrame event_now(DemoState& state, std::string name, std::function<Json(DemoState&)> members) {
    return later(state, Millis(0), [name = std::move(name), members = std::move(members)](DemoState& s) {
        return std::optional<Json>(s.event_locked(name, members(s)));
    });
}

Answered ok(Json members) { return Answered{accepted(std::move(members)), {}}; }

Answered refused(std::string_view code, std::string_view reason) { return Answered{refusal(code, reason), {}}; }

std::string text_of(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string now_text(Millis from_now) {
    const auto at = std::chrono::system_clock::now() + from_now;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

DemoOperations::DemoOperations(Json data, DemoTiming timing) {
    state_.data = std::move(data);
    state_.timing = timing;
    state_.devices = state_.data.value("devices", Json::array());
    state_.sign_in_codes = state_.data.value("signInCodes", Json::array());
    state_.proxies = state_.data.value("proxies", Json::array());
    state_.proxy_private = state_.data.value("proxyAccess", Json::object());
    state_.split_tunnel = state_.data.value("splitTunnel", Json::object());
    state_.own = state_.data.value("ownServers", Json::object());
    for (auto add :
         {add_link_ops, add_session_ops, add_connection_ops, add_location_ops, add_account_ops, add_update_ops,
          add_log_ops, add_split_tunnel_ops, add_proxy_ops, add_own_server_ops, add_support_ops, add_control_ops})
        add(table_);
}

std::expected<std::shared_ptr<DemoOperations>, std::string> DemoOperations::load(const std::filesystem::path& data_file,
                                                                                 DemoTiming timing) {
    std::ifstream file(data_file, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (!file) return std::unexpected("could not read " + data_file.string());
    Json data = Json::parse(text.str(), nullptr, false);
    if (!data.is_object()) return std::unexpected(data_file.string() + ": not a JSON object");
    return std::make_shared<DemoOperations>(std::move(data), timing);
}

std::optional<Answered> DemoOperations::answer(const Json& request) {
    const std::string op = text_of(request, "op");
    auto handler = table_.find(op);
    if (handler == table_.end()) return std::nullopt;
    // The parameters travel as members of the request itself.
    std::lock_guard lock(state_.mutex);
    try {
        return handler->second(state_, request);
    } catch (const Json::exception&) {
        // A member of the wrong type, in the request or the data file: refused, never a connection left hanging.
        return refused("E_INVALID_PARAMS", "a member has the wrong type");
    }
}

std::vector<std::string> DemoOperations::operations() const {
    std::vector<std::string> names;
    for (const auto& entry : table_) names.push_back(entry.first);
    return names;
}

ConnectionScript demo_connection(std::shared_ptr<Operations> operations) {
    ConnectionScript connection = live_connection(std::move(operations));
    connection.keep_frames = false;
    return connection;
}

std::filesystem::path default_data_file(const std::filesystem::path& executable) {
    auto beside = executable.parent_path() / "dev-engine-data.json";
    std::error_code ec;
    if (std::filesystem::exists(beside, ec)) return beside;
    return ORTAVO_DEV_ENGINE_DATA;
}

}  // namespace ortavo::dev_engine::demo
