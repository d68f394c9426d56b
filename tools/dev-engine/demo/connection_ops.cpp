// The tunnel (preparing, connecting, connected, with traffic counters that tick while it is up; a start while it
// is up moves it to the new location), the kill
// switch and the connection mode, each reported by its event when it changes.
#include <algorithm>
#include <array>

#include "tools/dev-engine/demo/demo_state.hpp"

namespace ortavo::dev_engine::demo {

namespace {

constexpr std::array<std::string_view, 3> modes{"tun", "system_proxy", "local_proxy"};
constexpr std::array<std::string_view, 3> killswitch_modes{"off", "auto", "always_on"};

bool stopped(const DemoState& s) {
    const std::string state = s.tunnel.value("state", "");
    return state == "stopped" || state == "failed";
}

Json state_event(DemoState& s) { return s.event_locked("state", Json{{"tunnel", s.tunnel}}); }

Json traffic(const DemoState& s, std::uint64_t rx_rate, std::uint64_t tx_rate) {
    return Json{{"rxBytes", s.rx_bytes},
                {"txBytes", s.tx_bytes},
                {"rxBytesPerSecond", rx_rate},
                {"txBytesPerSecond", tx_rate},
                {"sampledAt", now_text()}};
}

// The tunnel moves to `state` after `delay` unless a later start or stop came first.
LaterFrame moves_to(DemoState& s, std::uint64_t generation, std::string state, Millis delay) {
    return later(s, delay, [generation, state = std::move(state)](DemoState& now) -> std::optional<Json> {
        if (now.tunnel_generation != generation) return std::nullopt;
        now.tunnel["state"] = state;
        if (state == "connected") now.tunnel["since"] = now_text();
        if (state == "stopped") now.tunnel = Json{{"state", "stopped"}};
        if (state == "connected" && now.killswitch.value("mode", "off") != "off") now.killswitch["engaged"] = true;
        return state_event(now);
    });
}

// One "traffic" event a tick while this tunnel is connected; the chain ends with it.
LaterFrame ticks(DemoState& s, std::uint64_t generation) {
    LaterFrame tick = later(s, s.timing.traffic, [generation](DemoState& now) -> std::optional<Json> {
        if (now.tunnel_generation != generation) return std::nullopt;
        if (now.tunnel.value("state", "") != "connected") return Json(nullptr);  // not up yet: wait a tick
        ++now.serial;
        const std::uint64_t rx_rate = 180000 + (now.serial * 7919) % 90000,
                            tx_rate = 24000 + (now.serial * 104729) % 16000;
        const auto seconds = std::max<std::uint64_t>(1, now.timing.traffic.count() / 1000);
        now.rx_bytes += rx_rate * seconds;
        now.tx_bytes += tx_rate * seconds;
        now.tunnel["traffic"] = traffic(now, rx_rate, tx_rate);
        return now.event_locked("traffic", Json{{"traffic", now.tunnel["traffic"]}});
    });
    tick.repeat = s.timing.traffic;
    return tick;
}

Answered killswitch_changed(DemoState& s) {
    Answered answered = ok(Json{{"killswitch", s.killswitch}});
    answered.then.push_back(event_now(s, "killswitch", [](DemoState& now) {
        return Json{{"killswitch", now.killswitch}};
    }));
    return answered;
}

Json connection_mode(const DemoState& s) {
    const std::string mode = s.connection_mode.value("mode", "tun");
    const std::uint64_t port = s.connection_mode.value("listenPort", 8080);
    const bool proxy = mode != "tun";
    return Json{{"mode", mode},
                {"activeMode", mode},
                {"canChange", stopped(s)},
                {"supportedModes", Json::array({"tun", "system_proxy", "local_proxy"})},
                {"listenPort", proxy ? Json(port) : Json(nullptr)},
                {"listenAddress", proxy ? Json("127.0.0.1:" + std::to_string(port)) : Json(nullptr)}};
}

}  // namespace

void add_connection_ops(OpTable& table) {
    table["status"] = [](DemoState& s, const Json&) { return ok(Json{{"tunnel", s.tunnel}}); };
    table["start"] = [](DemoState& s, const Json& request) {
        // A start while the tunnel is up moves it to the new location through the usual phases: the
        // interface switches location without a stop in between. The new generation ends the old steps.
        std::string location = text_of(request, "locationId");
        if (location.empty()) location = s.data.value("defaultLocationId", "de-fra");
        const std::uint64_t generation = ++s.tunnel_generation;
        s.rx_bytes = s.tx_bytes = 0;
        s.tunnel =
            Json{{"state", "preparing"}, {"locationId", location}, {"protocolId", "awg"}, {"carriesDatagrams", true}};
        if (auto variant = text_of(request, "variantId"); !variant.empty()) s.tunnel["variantId"] = variant;
        Answered answered = ok(Json{{"tunnel", s.tunnel}});
        answered.then.push_back(
            later(s, Millis(0), [](DemoState& now) { return std::optional<Json>(state_event(now)); }));
        answered.then.push_back(moves_to(s, generation, "connecting", s.timing.preparing));
        answered.then.push_back(moves_to(s, generation, "connected", s.timing.preparing + s.timing.connecting));
        answered.then.push_back(ticks(s, generation));
        return answered;
    };
    table["stop"] = [](DemoState& s, const Json&) {
        if (s.tunnel.value("state", "") == "stopped") return ok(Json{{"tunnel", s.tunnel}});
        const std::uint64_t generation = ++s.tunnel_generation;
        s.tunnel["state"] = "stopping";
        s.tunnel.erase("traffic");
        if (s.killswitch.value("mode", "off") != "always_on") s.killswitch["engaged"] = false;
        Answered answered = ok(Json{{"tunnel", s.tunnel}});
        answered.then.push_back(
            later(s, Millis(0), [](DemoState& now) { return std::optional<Json>(state_event(now)); }));
        answered.then.push_back(moves_to(s, generation, "stopped", s.timing.stopping));
        return answered;
    };
    table["killswitch.get"] = [](DemoState& s, const Json&) { return ok(Json{{"killswitch", s.killswitch}}); };
    table["killswitch.set"] = [](DemoState& s, const Json& request) {
        const std::string mode = text_of(request, "mode");
        if (std::ranges::find(killswitch_modes, mode) == killswitch_modes.end())
            return refused("E_INVALID_PARAMS", "unknown kill switch mode");
        s.killswitch["mode"] = mode;
        if (auto allow = request.find("allowLocalNetwork"); allow != request.end() && allow->is_boolean())
            s.killswitch["allowLocalNetwork"] = *allow;
        s.killswitch["engaged"] = mode == "always_on" || (mode == "auto" && s.tunnel.value("state", "") == "connected");
        return killswitch_changed(s);
    };
    table["connection.mode.get"] = [](DemoState& s, const Json&) {
        return ok(Json{{"connectionMode", connection_mode(s)}});
    };
    table["connection.mode.set"] = [](DemoState& s, const Json& request) {
        const std::string mode = text_of(request, "mode");
        if (std::ranges::find(modes, mode) == modes.end())
            return refused("E_INVALID_PARAMS", "unknown connection mode");
        if (!stopped(s)) return refused("E_BUSY", "stop the tunnel first");
        auto port = static_cast<std::uint16_t>(s.connection_mode.value("listenPort", 8080));
        const auto asked = request.find("listenPort");
        if (asked != request.end()) {
            if (!asked->is_number_unsigned() || asked->get<std::uint64_t>() == 0 || asked->get<std::uint64_t>() > 65535)
                return refused("E_INVALID_PARAMS", "listenPort must be 1 to 65535");
            port = static_cast<std::uint16_t>(asked->get<std::uint64_t>());
        }
        s.listener.reset();
        if (mode == "system_proxy") {
            // A port taken by another program gives way to a free one unless the caller asked for it.
            auto opened = LoopbackListener::open(port);
            if (!opened && asked == request.end()) opened = LoopbackListener::open(0);
            if (!opened) return refused("proxy_listen_failed", opened.error());
            s.listener = std::move(*opened);
            port = s.listener->port();
        }
        s.connection_mode["listenPort"] = port;
        s.connection_mode["mode"] = mode;
        Answered answered = ok(Json{{"connectionMode", connection_mode(s)}});
        answered.then.push_back(event_now(s, "connectionMode", [](DemoState& now) {
            return Json{{"connectionMode", connection_mode(now)}};
        }));
        return answered;
    };
}

}  // namespace ortavo::dev_engine::demo
