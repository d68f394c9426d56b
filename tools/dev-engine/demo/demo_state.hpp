// The demo mode's engine: one live state for every connection, answered by
// handlers that each domain of operations adds to one table. Handlers run with
// the state's lock held; the frames they send later take it themselves.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "tools/dev-engine/default_ops.hpp"
#include "tools/dev-engine/listener.hpp"

namespace ortavo::dev_engine::demo {

struct DemoTiming {
    Millis preparing{300};        // "preparing" to "connecting"
    Millis connecting{700};       // "connecting" to "connected"
    Millis stopping{300};         // "stopping" to "stopped"
    Millis traffic{1000};         // between "traffic" events while connected
    Millis device_code{3000};     // a device code is approved after this long
    Millis update_step{1200};     // between update phases
    Millis own_server_step{600};  // between the steps of an own server's run or revocation
};

struct DemoState {
    Json data;  // the sample data file, as read
    DemoTiming timing;
    mutable std::mutex mutex;
    std::uint64_t seq = 0;     // of events
    std::uint64_t serial = 0;  // for made-up ids and jitter

    // Each domain's own members, kept as the records it answers with.
    Json tunnel{{"state", "stopped"}};
    std::uint64_t tunnel_generation = 0;
    std::uint64_t rx_bytes = 0, tx_bytes = 0;
    Json killswitch{{"mode", "off"}, {"engaged", false}, {"allowLocalNetwork", true}};
    Json connection_mode{{"mode", "tun"}, {"listenPort", 8080}};
    // Served while the mode is "system_proxy", so that the host's listener probe finds a real listener.
    std::unique_ptr<LoopbackListener> listener;
    Json auth{{"state", "signed-out"}};
    std::uint64_t auth_generation = 0;
    Json favorites = Json::array();
    std::uint64_t favorites_revision = 1;
    Json devices = Json::array();
    Json sign_in_codes = Json::array();
    Json update{{"phase", "idle"}};
    std::uint64_t update_generation = 0;
    bool update_required = false;  // pulled by a control: the service no longer admits this client version
    Json read_notices = Json::array();
    Json logs = Json::array();
    Json split_tunnel;
    Json proxies = Json::array();
    // Per proxy id what the records do not show: "username", "rotationUrl" and its rotation "runs". Passwords
    // are never kept.
    Json proxy_private = Json::object();
    Json proxy_journal = Json::array();
    Json preferences = Json::object();
    Json own;  // the own servers: records, details, grants, runs, traffic, journal, transcript, trusted keys
    std::map<std::string, std::uint64_t> own_run_generation;  // per server; a cancel or a new run voids the old

    // The next event, numbered; `members` are its payload.
    Json event_locked(std::string_view name, Json members);
    bool signed_in_locked() const { return auth.value("state", "") == "signed-in"; }
};

using Handler = std::function<Answered(DemoState&, const Json& request)>;
using OpTable = std::map<std::string, Handler, std::less<>>;

// A frame sent `delay` after the answer, built under the state's lock; none when `make` says so.
LaterFrame later(DemoState& state, Millis delay, std::function<std::optional<Json>(DemoState&)> make);
// The event now, built under the lock when it is sent.
LaterFrame event_now(DemoState& state, std::string name, std::function<Json(DemoState&)> members);

Answered ok(Json members = Json::object());
Answered refused(std::string_view code, std::string_view reason);
std::string text_of(const Json& object, const char* key);
std::string now_text(Millis from_now = Millis(0));

// Each domain adds its operations.
void add_link_ops(OpTable& table);
void add_session_ops(OpTable& table);
void add_connection_ops(OpTable& table);
void add_location_ops(OpTable& table);
void add_account_ops(OpTable& table);
void add_update_ops(OpTable& table);
void add_log_ops(OpTable& table);
void add_split_tunnel_ops(OpTable& table);
void add_proxy_ops(OpTable& table);
void add_own_server_ops(OpTable& table);
void add_support_ops(OpTable& table);
// Last: the controls wrap some of the operations above.
void add_control_ops(OpTable& table);

class DemoOperations final : public Operations {
public:
    static std::expected<std::shared_ptr<DemoOperations>, std::string> load(const std::filesystem::path& data_file,
                                                                            DemoTiming timing = {});
    explicit DemoOperations(Json data, DemoTiming timing = {});
    std::optional<Answered> answer(const Json& request) override;
    // The operations it answers, for tests.
    std::vector<std::string> operations() const;

private:
    DemoState state_;
    OpTable table_;
};

// A connection answered wholly by the demo; the frames the client writes are not kept, since they carry its
// passwords and codes.
ConnectionScript demo_connection(std::shared_ptr<Operations> operations);

// The data file beside the executable, else the one in the source tree.
std::filesystem::path default_data_file(const std::filesystem::path& executable);

}  // namespace ortavo::dev_engine::demo
