#include "tools/dev-engine/default_ops.hpp"

#include "common/json.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <string_view>

namespace ortavo::dev_engine {

using json::text_member;

namespace {

constexpr std::array<std::string_view, 3> supported_modes{"tun", "system_proxy", "local_proxy"};
constexpr std::string_view default_location = "de-fra";

Answered answered(Json body) { return Answered{std::move(body), {}}; }

// The reads the interface makes as soon as the link is ready: fixed records,
// enough for its first screen.
std::optional<Json> fixed_read(std::string_view op) {
    if (op == "ping") return accepted();
    if (op == "bootstrap")
        return accepted(Json{{"bootstrap",
                              {{"maintenance", {{"active", false}}},
                               {"minimumSupportedVersion", "1.0.0"},
                               {"update", "none"},
                               {"latestVersion", "1.0.106"},
                               {"features", {{"connection.variants", false}}}}}});
    if (op == "capabilities")
        return accepted(Json{{"capabilities",
                              {{"engines", Json::array({Json{{"protocolId", "awg"},
                                                             {"engineId", "dev"},
                                                             {"engineVersion", "0.0.0-dev"},
                                                             {"engineAbiVersion", 1},
                                                             {"configSchemaVersions", Json::array({1})},
                                                             {"transports", Json::array({"udp"})},
                                                             {"features", Json::array()}}})}}}});
    if (op == "killswitch.get") return accepted(Json{{"killswitch", {{"mode", "off"}, {"engaged", false}}}});
    if (op == "auth.status") return accepted(Json{{"state", "signed-out"}});
    return std::nullopt;
}

}  // namespace

DefaultOperations::DefaultOperations(DefaultTiming timing, std::string mode) : timing_(timing), mode_(std::move(mode)) {
    if (mode_ == "system_proxy") (void)open_listener_locked(listen_port_, false);
}

std::optional<std::string> DefaultOperations::open_listener_locked(std::uint16_t port, bool asked) {
    listener_.reset();
    auto opened = LoopbackListener::open(port);
    if (!opened && !asked) opened = LoopbackListener::open(0);
    if (!opened) return opened.error();
    listener_ = std::move(*opened);
    listen_port_ = listener_->port();
    return std::nullopt;
}

std::optional<Answered> DefaultOperations::answer(const Json& request) {
    const std::string op = text_member(request, "op");
    if (auto fixed = fixed_read(op)) return answered(std::move(*fixed));

    std::lock_guard lock(mutex_);
    if (op == "hello")
        return answered(hello_accepted(Json{{"seq", seq_},
                                            {"tunnel", tunnel_locked()},
                                            {"killswitch", {{"mode", "off"}, {"engaged", false}}},
                                            {"update", {{"phase", "idle"}}},
                                            {"lease", nullptr}}));
    if (op == "subscribe") {
        // The first event after a subscription states where the tunnel is.
        Answered subscribed_now = answered(subscribed(seq_));
        subscribed_now.then.push_back(state_event_now());
        return subscribed_now;
    }
    if (op == "status") return answered(accepted(Json{{"tunnel", tunnel_locked()}}));
    if (op == "start") return start(request);
    if (op == "stop") return stop();
    if (op == "connection.mode.get") return answered(accepted(Json{{"connectionMode", connection_mode_locked()}}));
    if (op == "connection.mode.set") return set_connection_mode(request);
    if (op == "notifications.list") return answered(notifications_list(Json::array({welcome_notice_locked()})));
    return std::nullopt;
}

// One notice, so that a person trying the client sees a desktop notification once. It is published when the
// inbox is first asked for, so it is never older than a notice agent's first start.
Json DefaultOperations::welcome_notice_locked() {
    if (welcome_published_.empty()) {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
        welcome_published_ = text;
    }
    return Json{{"id", "dev-welcome"},
                {"publishedAt", welcome_published_},
                {"audience", "all"},
                {"title", {{"en", "Welcome to Ortavo"}, {"ru", "Добро пожаловать в Ortavo"}}},
                {"body", {{"en", "This notice comes from the dev engine."}, {"ru", "Это уведомление от dev engine."}}}};
}

Json DefaultOperations::tunnel() const {
    std::lock_guard lock(mutex_);
    return tunnel_locked();
}

Answered DefaultOperations::start(const Json& params) {
    if (tunnel_.state != "stopped" && tunnel_.state != "failed")
        return answered(refusal("E_BUSY", "the tunnel is not stopped"));
    std::string location = text_member(params, "locationId");
    tunnel_.location_id = location.empty() ? std::string(default_location) : location;
    tunnel_.state = "connecting";
    const std::uint64_t generation = ++tunnel_.generation;
    Answered started = answered(accepted(Json{{"tunnel", tunnel_locked()}}));
    started.then.push_back(state_event_now());
    started.then.push_back(tunnel_moves_to(generation, "connected", timing_.connect));
    return started;
}

Answered DefaultOperations::stop() {
    if (tunnel_.state == "stopped") return answered(accepted(Json{{"tunnel", tunnel_locked()}}));
    tunnel_.state = "stopping";
    const std::uint64_t generation = ++tunnel_.generation;
    Answered stopping = answered(accepted(Json{{"tunnel", tunnel_locked()}}));
    stopping.then.push_back(state_event_now());
    stopping.then.push_back(tunnel_moves_to(generation, "stopped", timing_.stop));
    return stopping;
}

Answered DefaultOperations::set_connection_mode(const Json& params) {
    const std::string mode = text_member(params, "mode");
    if (std::ranges::find(supported_modes, mode) == supported_modes.end())
        return answered(refusal("E_INVALID_PARAMS", "unknown connection mode"));
    if (tunnel_.state != "stopped" && tunnel_.state != "failed")
        return answered(refusal("E_BUSY", "stop the tunnel first"));
    std::uint16_t port = listen_port_;
    const auto asked = params.find("listenPort");
    if (asked != params.end()) {
        if (!asked->is_number_unsigned() || asked->get<std::uint64_t>() == 0 || asked->get<std::uint64_t>() > 65535)
            return answered(refusal("E_INVALID_PARAMS", "listenPort must be 1 to 65535"));
        port = static_cast<std::uint16_t>(asked->get<std::uint64_t>());
    }
    if (mode == "system_proxy") {
        if (auto failed = open_listener_locked(port, asked != params.end()))
            return answered(refusal("proxy_listen_failed", *failed));
    } else {
        listener_.reset();
        listen_port_ = port;
    }
    mode_ = mode;
    Answered set = answered(accepted(Json{{"connectionMode", connection_mode_locked()}}));
    set.then.push_back(
        LaterFrame{Millis(0), [this] {
                       std::lock_guard later(mutex_);
                       return std::optional<Json>(
                           event("connectionMode", ++seq_, Json{{"connectionMode", connection_mode_locked()}}));
                   }});
    return set;
}

LaterFrame DefaultOperations::state_event_now() {
    return LaterFrame{Millis(0), [this] {
                          std::lock_guard later(mutex_);
                          return std::optional<Json>(state_event_locked());
                      }};
}

LaterFrame DefaultOperations::tunnel_moves_to(std::uint64_t generation, std::string state, Millis delay) {
    return LaterFrame{delay, [this, generation, state = std::move(state)]() -> std::optional<Json> {
                          std::lock_guard later(mutex_);
                          if (tunnel_.generation != generation) return std::nullopt;  // a later start or stop won
                          tunnel_.state = state;
                          if (state == "stopped") tunnel_.location_id.clear();
                          return state_event_locked();
                      }};
}

Json DefaultOperations::state_event_locked() { return event("state", ++seq_, Json{{"tunnel", tunnel_locked()}}); }

Json DefaultOperations::tunnel_locked() const {
    Json tunnel{{"state", tunnel_.state}};
    if (!tunnel_.location_id.empty()) {
        tunnel["locationId"] = tunnel_.location_id;
        tunnel["protocolId"] = "awg";
    }
    return tunnel;
}

Json DefaultOperations::connection_mode_locked() const {
    const bool proxy = mode_ != "tun";
    return Json{{"mode", mode_},
                {"activeMode", mode_},
                {"canChange", true},
                {"supportedModes", Json::array({"tun", "system_proxy", "local_proxy"})},
                {"listenPort", proxy ? Json(listen_port_) : Json(nullptr)},
                {"listenAddress", proxy ? Json("127.0.0.1:" + std::to_string(listen_port_)) : Json(nullptr)}};
}

ConnectionScript live_connection(std::shared_ptr<Operations> operations) {
    ConnectionScript connection;
    connection.operations = std::move(operations);
    return connection;
}

}  // namespace ortavo::dev_engine
