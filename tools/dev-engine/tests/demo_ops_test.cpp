// The demo mode against the real pipe client: every operation of the engine answers with the members the
// interface reads (one table, walked in order on one live state), and the events follow from that state.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "ortavo-ipc/operations.hpp"
#include "tests/support/scratch.hpp"
#include "tools/dev-engine/client_runtime.hpp"
#include "tools/dev-engine/demo/demo_state.hpp"
#include "tools/dev-engine/demo/split_tunnel_rules.hpp"
#include "tools/dev-engine/server.hpp"
#include "tools/dev-engine/tests/loopback.hpp"
#include "tools/dev-engine/tests/qr_read.hpp"

namespace ortavo::dev_engine {
namespace {

using namespace std::chrono_literals;

// Every operation the engine offers, and the demo's own controls for tests.
const std::set<std::string> all_operations = [] {
    std::set<std::string> names{"control.blockNetwork", "control.requireUpdate"};
    for (const auto& op : ipc::operations()) names.emplace(op.name);
    return names;
}();

// Enumerated members and the values they may hold.
const std::map<std::string, std::set<std::string>> value_sets{
    {"/tunnel/state", {"preparing", "connecting", "connected", "reconnecting", "stopping", "stopped", "failed"}},
    {"/update/phase", {"idle", "checking", "available", "downloading", "staged", "applying", "failed"}},
    {"/killswitch/mode", {"off", "auto", "always_on"}},
    {"/connectionMode/mode", {"tun", "system_proxy", "local_proxy"}},
    {"/state", {"signed-out", "pending", "signed-in"}},
    {"/splitTunnel/mode", {"off", "only_listed", "bypass"}},
    {"/deployment/state", {"running", "done", "failed", "cancelled", "awaiting_host_key"}},
};

struct Case {
    std::string op;
    std::string params;                // JSON
    std::vector<std::string> members;  // pointers into the answer
    std::string refusal;               // the error code instead of an answer
};

// Walked in order: a sign-in first, so the account's operations answer.
const std::vector<Case> cases{
    {"ping", "{}", {}, ""},
    {"bootstrap",
     "{}",
     {"/bootstrap/maintenance/active", "/bootstrap/minimumSupportedVersion", "/bootstrap/update"},
     ""},
    {"capabilities", "{}", {"/capabilities/engines/0/protocolId", "/capabilities/engines/0/configSchemaVersions"}, ""},
    {"status", "{}", {"/tunnel/state"}, ""},
    {"probe", "{}", {"/probe/tunnel/state"}, ""},
    {"lease.status", "{}", {"/lease"}, ""},
    {"speedtest.status", "{}", {"/speedtest/state"}, ""},
    {"speedtest.claim", "{}", {"/claimed"}, ""},
    {"speedtest.run", "{}", {"/speedtest/downloadBitsPerSecond"}, ""},
    {"preferences.get", "{}", {"/preferences"}, ""},
    {"preferences.set", R"({"preferences":{"theme":"dark"}})", {"/preferences/theme"}, ""},
    {"auth.status", "{}", {"/state"}, ""},
    {"account.status", "{}", {}, "E_FORBIDDEN"},
    {"auth.password", R"({"email":"demo@ortavo.test","password":"wrong"})", {}, "E_AUTH_REJECTED"},
    {"auth.password",
     R"({"email":"demo@ortavo.test","password":"ortavo-demo"})",
     {"/state", "/account/fingerprint"},
     ""},
    {"auth.signUp", R"({"email":"new@ortavo.test","password":"x"})", {"/accepted"}, ""},
    {"auth.resendVerification", R"({"email":"new@ortavo.test"})", {"/accepted"}, ""},
    {"auth.resetPassword", R"({"email":"not-an-address"})", {}, "E_INVALID_PARAMS"},
    {"account.status",
     "{}",
     {"/standing", "/ortavoId", "/entitlement/status", "/entitlement/deviceLimit", "/plans/0"},
     ""},
    {"account.trial", "{}", {"/refused"}, ""},
    {"locations.list",
     R"({"refresh":false,"locale":"en"})",
     {"/catalog/locations/30/id", "/catalog/locations/0/mapPosition/latitude",
      "/catalog/locations/0/offers/0/protocolId", "/catalog/locations/0/countryCode", "/catalog/locations/0/city",
      "/catalog/locations/0/status"},
     ""},
    {"latency.measure",
     R"({"locationIds":["de-fra","nope"]})",
     {"/measurements/0/ms", "/measurements/1/state", "/intercepted", "/foreignTunnel"},
     ""},
    {"latency.measure", "{}", {}, "E_INVALID_PARAMS"},
    {"favorites.get", "{}", {"/locationIds", "/revision"}, ""},
    {"favorites.set", R"({"locationIds":["nl-ams","gone"]})", {"/locationIds/0", "/revision"}, ""},
    {"connection.mode.get",
     "{}",
     {"/connectionMode/mode", "/connectionMode/supportedModes", "/connectionMode/canChange"},
     ""},
    {"connection.mode.set", R"({"mode":"local_proxy","listenPort":1080})", {"/connectionMode/listenAddress"}, ""},
    {"connection.mode.set", R"({"mode":"vpn"})", {}, "E_INVALID_PARAMS"},
    {"connection.mode.set", R"({"mode":"tun"})", {"/connectionMode/mode"}, ""},
    {"killswitch.get", "{}", {"/killswitch/mode", "/killswitch/engaged"}, ""},
    {"killswitch.set",
     R"({"mode":"auto","allowLocalNetwork":false})",
     {"/killswitch/mode", "/killswitch/allowLocalNetwork"},
     ""},
    {"killswitch.set", R"({"mode":"sometimes"})", {}, "E_INVALID_PARAMS"},
    {"control.blockNetwork", "{}", {"/tunnel/state", "/tunnel/failure/safeCode", "/killswitch/engaged"}, ""},
    {"control.requireUpdate", R"({"on":"yes"})", {}, "E_INVALID_PARAMS"},
    {"control.requireUpdate", R"({"on":false})", {"/update/phase"}, ""},
    {"start", R"({"locationId":"nl-ams"})", {"/tunnel/state", "/tunnel/locationId"}, ""},
    {"start", R"({"locationId":"de-fra"})", {"/tunnel/state", "/tunnel/locationId"}, ""},
    {"stop", "{}", {"/tunnel/state"}, ""},
    {"update.status", "{}", {"/update/phase"}, ""},
    {"update.apply", "{}", {}, "E_BUSY"},
    {"update.check", "{}", {"/update/phase", "/update/currentVersion", "/update/availableVersion"}, ""},
    {"devices.list",
     "{}",
     {"/devices/0/id", "/devices/0/displayName", "/devices/0/current", "/limit", "/slotsToFree"},
     ""},
    {"devices.rename", R"({"deviceId":"dev-phone","name":"Old phone"})", {"/name"}, ""},
    {"devices.revoke", R"({"deviceId":"dev-this"})", {}, "E_FORBIDDEN"},
    {"devices.revoke", R"({"deviceId":"dev-laptop"})", {"/revoked"}, ""},
    {"devices.rename", R"({"deviceId":"nope","name":"x"})", {}, "E_NOT_FOUND"},
    {"signincode.list",
     "{}",
     {"/codes/0/id", "/codes/0/label", "/codes/0/createdAt", "/codes/0/revealable", "/limit"},
     ""},
    {"signincode.issue",
     R"({"label":"Phone"})",
     {"/signInCode/id", "/signInCode/code", "/signInCode/uri", "/signInCode/qrSize", "/signInCode/qrModules"},
     ""},
    {"signincode.issue", "{}", {}, "E_INVALID_PARAMS"},
    {"signincode.reveal", R"({"codeId":"code-tv"})", {}, "E_SIGNIN_CODE_REFUSED"},
    {"signincode.reveal", R"({"codeId":"nope"})", {}, "E_NOT_FOUND"},
    {"signincode.revoke",
     R"({"codeId":"code-tv"})",
     {"/signInCode/id", "/signInCode/revokedFamilies", "/signInCode/revokedSessions"},
     ""},
    {"signincode.revoke", R"({"codeId":"nope"})", {}, "E_NOT_FOUND"},
    {"notifications.list",
     "{}",
     {"/inbox/items/0/id", "/inbox/items/0/publishedAt", "/inbox/readIds", "/inbox/revision"},
     ""},
    {"notifications.refresh", "{}", {"/inbox/items", "/inbox/fetchedAt"}, ""},
    {"notifications.markRead", R"({"ids":["dev-welcome"]})", {"/inbox/readIds/0"}, ""},
    {"logs.read",
     R"({"limit":5000})",
     {"/records/0/at", "/records/0/level", "/records/0/message", "/truncated", "/available"},
     ""},
    {"logs.read", R"({"limit":5000,"source":"engine.packet","protocol":"awg"})", {"/records/0/route"}, ""},
    {"logs.clear", "{}", {}, ""},
    {"support.ticket", "{}", {"/ticket", "/refused"}, ""},
    {"support.attachmentIntent", "{}", {"/intent", "/refused"}, ""},
    {"support.attachmentLink", R"({"attachmentId":"a"})", {"/link", "/refused"}, ""},
    {"support.history", "{}", {"/page", "/refused"}, ""},
    {"splittunnel.get",
     "{}",
     {"/splitTunnel/mode", "/splitTunnel/generation", "/limits/maximumEnabledLocalConfigs",
      "/configs/0/matchers/0/kind", "/assignments"},
     ""},
    {"splittunnel.set",
     R"({"action":"mode","mode":"bypass","baseGeneration":1})",
     {"/splitTunnel/mode", "/configs"},
     ""},
    {"splittunnel.set", R"({"action":"mode","mode":"half"})", {}, "E_INVALID_PARAMS"},
    {"splittunnel.set", R"({"action":"enable","scope":"cloud","configId":"cloud-banks"})", {"/configs/2/enabled"}, ""},
    {"splittunnel.set", R"({"action":"enable","scope":"cloud","configId":"cloud-old"})", {}, "E_FORBIDDEN"},
    {"splittunnel.set", R"({"action":"delete","scope":"local","configId":"cloud-banks"})", {}, "E_FORBIDDEN"},
    {"splittunnel.set", R"({"action":"store","scope":"local","configId":"x","payload":"e30"})", {}, "E_INVALID_PARAMS"},
    {"splittunnel.validateMatcher",
     R"({"kind":"","value":"*.Example.COM"})",
     {"/validation/valid", "/validation/canonicalValue", "/validation/kind"},
     ""},
    {"splittunnel.revalidate", "{}", {"/splitTunnel/catalogFetchedAt"}, ""},
    {"splittunnel.watch.start", R"({"windowSeconds":30,"ignored":[]})", {}, "scan_no_tunnel"},
    {"splittunnel.watch.progress", "{}", {}, "scan_not_running"},
    {"splittunnel.watch.stop", "{}", {}, "scan_not_running"},
    {"splittunnel.export",
     R"({"configId":"local-work","locale":"en"})",
     {"/share/link", "/share/fileName", "/share/qrSize", "/share/qrModules"},
     ""},
    {"splittunnel.export", R"({"configId":"cloud-banks"})", {}, "E_NOT_FOUND"},
    {"splittunnel.preview", R"({"text":"hello"})", {"/preview/accepted", "/preview/refused"}, ""},
    {"splittunnel.assignments.set",
     R"({"modes":[{"mode":"only_listed","cloud":[],"local":["local-work"]}]})",
     {"/assignments/0/local/0"},
     ""},
    {"splittunnel.probe", "{}", {"/probe/available", "/probe/verdicts", "/probe/controls"}, ""},
    {"splittunnel.scans.save", R"({"name":"mine"})", {}, "E_NOT_FOUND"},
    {"splittunnel.scans.list", "{}", {"/scans/0/id", "/scans/0/zoneCount", "/scans/0/savedAt"}, ""},
    {"splittunnel.scans.get", R"({"scanId":"scan-sample"})", {"/scan/zones/0/zone", "/scans"}, ""},
    {"splittunnel.scans.get", R"({"scanId":"nope"})", {}, "E_NOT_FOUND"},
    {"splittunnel.scans.delete", R"({"scanId":"nope"})", {}, "E_NOT_FOUND"},
    {"splittunnel.review.get", "{}", {"/review/ignored/0/kind", "/review/dismissed"}, ""},
    {"splittunnel.review.set",
     R"({"action":"unignore","matcher":{"kind":"domain_suffix","value":"telemetry.example"}})",
     {"/review/ignored"},
     ""},
    {"proxy.list",
     "{}",
     {"/proxies/0/id", "/proxies/0/displayName", "/proxies/0/doors/0/door", "/proxies/0/doors/0/port",
      "/proxies/0/preferredDoor", "/proxies/0/expiry/state", "/proxies/1/hasCredentials"},
     ""},
    {"proxy.get",
     R"({"proxyId":"px-office"})",
     {"/proxyDetail/proxy/id", "/proxyDetail/host", "/proxyDetail/username", "/proxyDetail/rotationUrl"},
     ""},
    {"proxy.get", R"({"proxyId":"nope"})", {}, "E_NOT_FOUND"},
    {"proxy.rename", R"({"proxyId":"px-home","name":"Router"})", {"/proxy/displayName"}, ""},
    {"proxy.country", R"({"proxyId":"px-home","countryCode":"FR"})", {"/proxy/countryCode"}, ""},
    {"proxy.door", R"({"proxyId":"px-office","door":"socks5"})", {"/proxy/preferredDoor"}, ""},
    {"proxy.door", R"({"proxyId":"px-home","door":"http"})", {}, "E_INVALID_PARAMS"},
    {"proxy.pin", R"({"proxyId":"px-home","pinned":true})", {"/proxy/pinnedToHome"}, ""},
    {"proxy.credentials", R"({"proxyId":"px-home","username":"u","password":"p"})", {"/proxy/hasCredentials"}, ""},
    {"proxy.check", R"({"proxyId":"px-home"})", {"/reading/kind", "/reading/address", "/reading/elapsedMs"}, ""},
    {"proxy.import",
     R"({"text":"socks5://10.0.0.2:1080\ngarbage","commit":false,"source":"text"})",
     {"/report/candidates/0/host", "/report/candidates/0/doors/0/port", "/report/unparsed/0/reason", "/filed"},
     ""},
    {"proxy.import",
     R"({"text":"10.0.0.9:8080","commit":false,"source":"text"})",
     {"/report/question/kind", "/report/question/sample"},
     ""},
    {"proxy.import",
     R"({"text":"10.0.0.9:8080:user:secret","commit":false,"door":"http","source":"text"})",
     {"/report/question/hostFirst"},
     ""},
    {"proxy.importSelected",
     R"({"text":"http://10.0.0.3:8080\nsocks5://10.0.0.4:1080","source":"text","picks":[1],"names":["Lab"]})",
     {"/filed/0/id", "/filed/0/displayName", "/report/candidates/1/host"},
     ""},
    {"proxy.connect", R"({"proxyId":"px-office"})", {"/tunnel/state"}, ""},
    {"proxy.rotate",
     R"({"proxyId":"px-office"})",
     {"/rotation/accessId", "/rotation/phase", "/rotation/last/verdict", "/rotation/last/after/address"},
     ""},
    {"proxy.rotate", R"({"proxyId":"px-home"})", {}, "E_INVALID_PARAMS"},
    {"proxy.rotateCancel", R"({"proxyId":"px-office"})", {"/rotation/phase"}, ""},
    {"proxy.rotateSkipCheck", R"({"proxyId":"px-office"})", {"/rotation/phase"}, ""},
    {"proxy.rotations", R"({"proxyId":"px-office"})", {"/proxyRuns/0/id", "/proxyRuns/0/outcome"}, ""},
    {"proxy.journal", "{}", {"/proxyJournal/0/at", "/proxyJournal/0/action", "/proxyJournal/0/outcome"}, ""},
    {"proxy.document", R"({"proxyId":"px-office"})", {"/proxyDocument/text", "/proxyDocument/fileName"}, ""},
    {"proxy.forget", R"({"proxyId":"px-office"})", {}, ""},
    {"ownserver.list", "{}", {"/servers/0/id", "/servers/0/state", "/servers/0/origin"}, ""},
    {"ownserver.get",
     R"({"serverId":"srv-fra"})",
     {"/detail/server/id", "/detail/address", "/detail/variants/0/variantId"},
     ""},
    {"ownserver.get", R"({"serverId":"s"})", {}, "E_NOT_FOUND"},
    {"ownserver.grants", R"({"serverId":"srv-fra"})", {"/grants/0/id", "/grants/0/name"}, ""},
    {"ownserver.probe",
     R"({"address":"203.0.113.50","sshUser":"root","sshSecretOnce":"pw"})",
     {"/probe/resolved/status", "/probe/signedIn/status", "/probe/hostKey/fingerprint", "/probe/platform/supported"},
     ""},
    {"ownserver.coverDns",
     R"({"address":"203.0.113.10","domain":"cover.example"})",
     {"/coverDns/verdict", "/coverDns/found"},
     ""},
    {"ownserver.deploy",
     R"({"address":"203.0.113.50","sshUser":"root","sshSecretOnce":"pw"})",
     {"/deployment/serverId", "/deployment/revision", "/deployment/question/fingerprint"},
     ""},
    {"ownserver.deploy",
     R"({"address":"unreachable.example","sshUser":"root","sshSecretOnce":"pw"})",
     {},
     "E_HOST_UNREACHABLE"},
    {"ownserver.acceptHostKey", R"({"serverId":"srv-fra","fingerprint":"x","accepted":true})", {}, "E_NOT_FOUND"},
    {"ownserver.cancel", R"({"serverId":"srv-fra"})", {}, "E_NOT_FOUND"},
    {"ownserver.redeploy", R"({"serverId":"srv-ams"})", {}, "E_CREDENTIAL_REQUIRED"},
    {"ownserver.redeploy",
     R"({"serverId":"srv-hel","protocolId":"awg"})",
     {"/deployment/state", "/deployment/stages/0/stage"},
     ""},
    {"ownserver.erase", R"({"serverId":"srv-ams"})", {}, "E_CREDENTIAL_REQUIRED"},
    {"ownserver.rename", R"({"serverId":"srv-fra","name":"Frankfurt"})", {"/server/name"}, ""},
    {"ownserver.credentialSave", R"({"serverId":"srv-ams","sshSecretOnce":"wrong"})", {}, "E_HOST_AUTH_REFUSED"},
    {"ownserver.credentialForget", R"({"serverId":"srv-hel"})", {"/server/id"}, ""},
    {"ownserver.grantIssue", R"({"serverId":"srv-fra","name":"Tablet"})", {"/grant/id", "/grant/issuedAt"}, ""},
    {"ownserver.grantRename",
     R"({"serverId":"srv-fra","grantId":"g-laptop","name":"Work laptop"})",
     {"/grant/name"},
     ""},
    {"ownserver.grantDocument",
     R"({"serverId":"srv-fra","grantId":"g-laptop"})",
     {"/document/fileName", "/document/text", "/document/qrSize", "/document/qrModules"},
     ""},
    {"ownserver.traffic",
     R"({"serverId":"srv-fra","refresh":true})",
     {"/traffic/readAt", "/traffic/peers/0/days/0/rx"},
     ""},
    {"ownserver.traffic", R"({"serverId":"srv-ams","refresh":true})", {}, "E_CREDENTIAL_REQUIRED"},
    {"ownserver.installerUpdate", R"({"serverId":"srv-ams"})", {}, "E_CREDENTIAL_REQUIRED"},
    {"ownserver.grantRevoke", R"({"serverId":"srv-fra","grantId":"g-phone"})", {"/grants/0/id"}, ""},
    {"ownserver.import", "{}", {}, "E_NOT_IMPORTABLE"},
    {"ownserver.import", R"({"document":"[Interface]\nPrivateKey = x\n"})", {"/server/id", "/server/origin"}, ""},
    {"ownserver.journal.list", "{}", {"/journal/0/id", "/journal/0/outcome", "/transcriptServerId"}, ""},
    {"ownserver.transcript", "{}", {"/transcript/host", "/transcript/entries/0/note", "/transcript/text"}, ""},
    {"ownserver.forget", R"({"serverId":"srv-old"})", {}, ""},
    {"ownserver.journal.clear", "{}", {"/journal"}, ""},
    {"ownserver.connect", "{}", {}, "E_NOT_FOUND"},
    {"auth.begin", "{}", {"/userCode", "/verificationUri", "/verificationUriComplete", "/expiresAt"}, ""},
    {"auth.cancel", "{}", {}, ""},
    {"auth.web.begin", "{}", {"/requestId", "/authorizationUri", "/expiresAt"}, ""},
    {"auth.status", "{}", {"/state", "/webVerification/authorizationUri"}, ""},
    {"auth.activate", R"({"code":"000000"})", {}, "E_AUTH_REJECTED"},
    {"auth.activate", R"({"code":"482177"})", {"/state", "/account/fingerprint"}, ""},
    {"account.delete", "{}", {"/accepted"}, ""},
    {"auth.sign-out", "{}", {}, ""},
};

class DemoMode : public ::testing::Test {
protected:
    void start(demo::DemoTiming timing) {
        auto operations = demo::DemoOperations::load(ORTAVO_DEV_ENGINE_DATA, timing);
        ASSERT_TRUE(operations) << operations.error();
        operations_ = *operations;
        auto started = DevEngine::start({dir_.path(), Script{{demo::demo_connection(operations_)}}});
        ASSERT_TRUE(started) << started.error().text();
        engine_ = std::move(*started);
        connect(client_);
    }

    void connect(ClientRuntime& client) {
        auto config = ipc::default_client_config();
        config.pipe_path = engine_->socket_path().string();
        client.start_client(config, 256);
        for (;;) {
            auto event = client.next_event(5000ms);
            ASSERT_TRUE(event) << "no hello";
            if (std::get_if<ipc::client_event::Hello>(&*event)) break;
        }
    }

    ClientRuntime::Answer call(const std::string& op, const std::string& params = "{}") {
        return client_.request(op, json::Value::parse(params)).get();
    }

    // The next event named `name`, skipping others.
    json::Value next(const std::string& name) {
        for (;;) {
            auto event = client_.next_event(5000ms);
            if (!event) return nullptr;
            if (auto* engine_event = std::get_if<ipc::client_event::Event>(&*event);
                engine_event && engine_event->event.name == name)
                return engine_event->event.object;
        }
    }

    // The phases of the "update" events up to the first "staged".
    std::vector<std::string> phases_to_staged() {
        std::vector<std::string> phases;
        for (auto update = next("update"); phases.size() < 8 && !update.is_null(); update = next("update")) {
            phases.push_back(update.at("update").at("phase").get<std::string>());
            if (phases.back() == "staged") break;
        }
        return phases;
    }

    test_support::ScratchFolder dir_;
    std::shared_ptr<demo::DemoOperations> operations_;
    std::unique_ptr<DevEngine> engine_;
    ClientRuntime client_;
};

// Slow enough that the table's start and stop do not race the tunnel's own steps, quick enough for events.
constexpr demo::DemoTiming quick{20ms, 20ms, 20ms, 30ms, 60ms, 20ms};

TEST_F(DemoMode, AnswersEveryOperationWithTheMembersItsCallersRead) {
    start(demo::DemoTiming{5s, 5s, 5s, 5s, 5s, 5s});
    const auto offered = operations_->operations();
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), all_operations);

    std::set<std::string> covered{"hello", "subscribe"};  // the client's own link made them
    for (const Case& c : cases) {
        covered.insert(c.op);
        SCOPED_TRACE(c.op + " " + c.params);
        auto answer = call(c.op, c.params);
        if (!c.refusal.empty()) {
            ASSERT_FALSE(answer);
            auto* rejected = std::get_if<ipc::Rejected>(&answer.error());
            ASSERT_TRUE(rejected) << ipc::client_error_display(answer.error());
            EXPECT_EQ(rejected->code, c.refusal);
            continue;
        }
        ASSERT_TRUE(answer) << ipc::client_error_display(answer.error());
        for (const std::string& member : c.members)
            EXPECT_TRUE(answer->contains(json::Value::json_pointer(member))) << member << " in " << answer->dump();
        for (const auto& [pointer, values] : value_sets) {
            const json::Value::json_pointer at(pointer);
            if (answer->contains(at)) {
                EXPECT_TRUE(values.contains(answer->at(at).get<std::string>())) << pointer;
            }
        }
    }
    EXPECT_EQ(covered, all_operations);
}

TEST_F(DemoMode, TheTunnelGoesThroughItsStatesAndCountsTrafficWhileUp) {
    start(quick);
    ASSERT_TRUE(call("auth.password", R"({"email":"demo@ortavo.test","password":"ortavo-demo"})"));
    EXPECT_EQ(next("auth").at("auth").at("state"), "signed-in");
    ASSERT_TRUE(call("killswitch.set", R"({"mode":"auto"})"));
    EXPECT_EQ(next("killswitch").at("killswitch").at("engaged"), false);

    ASSERT_TRUE(call("start", R"({"locationId":"jp-tyo"})"));
    for (const char* state : {"preparing", "connecting", "connected"}) {
        auto event = next("state");
        EXPECT_EQ(event.at("tunnel").at("state"), state);
        EXPECT_EQ(event.at("tunnel").at("locationId"), "jp-tyo");
    }
    const auto first = next("traffic").at("traffic");
    const auto second = next("traffic").at("traffic");
    EXPECT_GT(second.at("rxBytes").get<std::uint64_t>(), first.at("rxBytes").get<std::uint64_t>());
    EXPECT_GT(first.at("rxBytesPerSecond").get<std::uint64_t>(), 0u);
    EXPECT_EQ(call("killswitch.get")->at("killswitch").at("engaged"), true) << "auto engages while connected";
    EXPECT_TRUE(call("status")->at("tunnel").contains("traffic"));

    ASSERT_TRUE(call("stop"));
    EXPECT_EQ(next("state").at("tunnel").at("state"), "stopping");
    EXPECT_EQ(next("state").at("tunnel").at("state"), "stopped");
    std::this_thread::sleep_for(100ms);  // past a few ticks: a stopped tunnel counts nothing
    EXPECT_EQ(call("status")->at("tunnel"), json::Value({{"state", "stopped"}}));
}

TEST_F(DemoMode, AStartWhileConnectedMovesTheTunnelToTheNewLocationThroughItsPhases) {
    start(quick);
    ASSERT_TRUE(call("start", R"({"locationId":"jp-tyo"})"));
    while (next("state").at("tunnel").at("state") != "connected") {
    }
    auto moved = call("start", R"({"locationId":"nl-ams"})");
    ASSERT_TRUE(moved) << ipc::client_error_display(moved.error());
    EXPECT_EQ(moved->at("tunnel").at("state"), "preparing");
    for (const char* state : {"preparing", "connecting", "connected"}) {
        auto event = next("state");
        EXPECT_EQ(event.at("tunnel").at("state"), state);
        EXPECT_EQ(event.at("tunnel").at("locationId"), "nl-ams");
    }
    EXPECT_EQ(call("status")->at("tunnel").at("locationId"), "nl-ams");
}

TEST_F(DemoMode, ADeviceCodeIsApprovedAfterAWhileUnlessCancelled) {
    start(quick);
    ASSERT_TRUE(call("auth.begin"));
    EXPECT_EQ(call("auth.status")->at("state"), "pending");
    EXPECT_EQ(next("auth").at("auth").at("state"), "signed-in");
    EXPECT_EQ(call("auth.status")->at("account").at("fingerprint"), "demo@ortavo.test");

    ASSERT_TRUE(call("auth.sign-out"));
    ASSERT_TRUE(call("auth.begin"));
    ASSERT_TRUE(call("auth.cancel"));
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(call("auth.status")->at("state"), "signed-out") << "a cancelled code is never approved";
}

TEST_F(DemoMode, AnUpdateIsFoundDownloadedAndStaged) {
    start(quick);
    EXPECT_EQ(call("update.check")->at("update").at("phase"), "checking");
    EXPECT_EQ(phases_to_staged(), (std::vector<std::string>{"checking", "available", "downloading", "downloading",
                                                            "downloading", "staged"}));
    EXPECT_EQ(call("bootstrap")->at("bootstrap").at("update"), "optional");
    ASSERT_TRUE(call("update.check"));
    EXPECT_EQ(phases_to_staged(), (std::vector<std::string>{"checking", "staged"})) << "staged is not fetched again";
    EXPECT_EQ(call("update.apply")->at("update").at("phase"), "applying");
}

TEST_F(DemoMode, AnUpdateFoundButNotYetDownloadedIsDownloadedByApplyingIt) {
    start(quick);
    ASSERT_TRUE(call("control.requireUpdate"));
    ASSERT_EQ(next("update").at("update").at("phase"), "available");
    ASSERT_TRUE(call("update.apply"));
    EXPECT_EQ(phases_to_staged(),
              (std::vector<std::string>{"downloading", "downloading", "downloading", "downloading", "staged"}));
}

TEST_F(DemoMode, ABlockedNetworkFailsTheTunnelAndLeavesTheKillSwitchEngaged) {
    start(quick);
    auto refused = call("control.blockNetwork");
    ASSERT_FALSE(refused);
    EXPECT_EQ(std::get<ipc::Rejected>(refused.error()).code, "E_INVALID_STATE")
        << "nothing blocks without a kill switch";

    ASSERT_TRUE(call("killswitch.set", R"({"mode":"auto"})"));
    ASSERT_TRUE(call("start", R"({"locationId":"jp-tyo"})"));
    while (next("state").at("tunnel").at("state") != "connected") {
    }
    ASSERT_TRUE(call("control.blockNetwork"));
    const auto failed = next("state").at("tunnel");
    EXPECT_EQ(failed.at("state"), "failed");
    EXPECT_EQ(failed.at("failure").at("safeCode"), "network_failed");
    EXPECT_EQ(failed.at("locationId"), "jp-tyo");
    EXPECT_EQ(next("killswitch").at("killswitch"),
              json::Value({{"mode", "auto"}, {"engaged", true}, {"allowLocalNetwork", true}}));
    std::this_thread::sleep_for(100ms);  // past a few ticks: the failed tunnel neither counts nor comes back
    EXPECT_EQ(call("status")->at("tunnel").at("state"), "failed");

    // Turning the kill switch off lets traffic through; a new start connects as ever.
    ASSERT_TRUE(call("killswitch.set", R"({"mode":"off"})"));
    EXPECT_EQ(call("killswitch.get")->at("killswitch").at("engaged"), false);
    ASSERT_TRUE(call("start"));
}

TEST_F(DemoMode, ARequiredUpdateIsNamedByTheBootstrapAndRefusesAStart) {
    start(quick);
    ASSERT_TRUE(call("control.requireUpdate", R"({"on":true})"));
    const auto update = next("update").at("update");
    EXPECT_EQ(update.at("phase"), "available");
    EXPECT_EQ(update.at("availableVersion"), "1.1.0");
    const auto bootstrap = call("bootstrap")->at("bootstrap");
    EXPECT_EQ(bootstrap.at("update"), "required");
    EXPECT_EQ(bootstrap.at("latestVersion"), "1.1.0");
    EXPECT_EQ(bootstrap.at("minimumSupportedVersion"), "1.1.0");
    auto refused = call("start");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<ipc::UpdateRequired>(refused.error()))
        << ipc::client_error_display(refused.error());
    EXPECT_EQ(call("status")->at("tunnel").at("state"), "stopped");

    ASSERT_TRUE(call("control.requireUpdate", R"({"on":false})"));
    EXPECT_EQ(call("bootstrap")->at("bootstrap").at("update"), "optional") << "still found, no longer required";
    EXPECT_TRUE(call("start"));
}

TEST_F(DemoMode, TheSystemProxyModeServesARealLoopbackListenerWhileItLasts) {
    start(quick);
    auto set = call("connection.mode.set", R"({"mode":"system_proxy"})");
    ASSERT_TRUE(set) << ipc::client_error_display(set.error());
    const auto port = set->at("connectionMode").at("listenPort").get<std::uint16_t>();
    EXPECT_EQ(set->at("connectionMode").at("listenAddress"), "127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(loopback_accepts(port));

    ASSERT_TRUE(call("connection.mode.set", R"({"mode":"tun"})"));
    EXPECT_FALSE(loopback_accepts(port)) << "the listener goes with the mode";
}

TEST_F(DemoMode, EveryConnectedClientHearsOfAChangeAnotherOneMade) {
    start(quick);
    ClientRuntime other;
    connect(other);

    ASSERT_TRUE(other.request("killswitch.set", json::Value::parse(R"({"mode":"always_on"})")).get());
    EXPECT_EQ(next("killswitch").at("killswitch").at("mode"), "always_on");
}

TEST_F(DemoMode, TheTunnelMovesOnInItsOwnTimeAfterTheClientThatStartedItHungUp) {
    start(quick);
    {
        ClientRuntime starter;
        connect(starter);
        ASSERT_TRUE(starter.request("start", json::Value::object()).get());
    }
    std::vector<std::string> states;
    for (auto event = next("state"); !event.is_null(); event = next("state")) {
        const auto state = event.at("tunnel").at("state").get<std::string>();
        if (state != "stopped") states.push_back(state);  // the other client's subscription shows it too
        if (state == "connected") break;
    }
    EXPECT_EQ(states, (std::vector<std::string>{"preparing", "connecting", "connected"}));
    EXPECT_TRUE(next("traffic").is_object()) << "the counters tick for the clients still connected";
}

TEST_F(DemoMode, ASharedSetComesBackAsANewSetOnlyWhenImported) {
    start(quick);
    auto shared = call("splittunnel.export", R"({"configId":"local-work","locale":"en"})");
    ASSERT_TRUE(shared);
    const auto share = shared->at("share");
    const auto size = share.at("qrSize").get<int>();
    const auto modules = share.at("qrModules").get<std::string>();
    // The shape the client draws: a symbol's size and exactly its modules.
    EXPECT_TRUE(size >= 21 && size <= 177 && (size - 21) % 4 == 0) << size;
    EXPECT_EQ(modules.size(), static_cast<std::size_t>(size * size));
    EXPECT_EQ(modules.find_first_not_of("01"), std::string::npos);
    EXPECT_EQ(test::read_qr(size, modules), share.at("link").get<std::string>()) << "a camera reads the link";
    EXPECT_EQ(share.at("fileName"), "Work.ortavo-split");

    const json::Value text{{"text", share.at("link")}, {"locale", "en"}};
    auto previewed = call("splittunnel.preview", text.dump());
    ASSERT_TRUE(previewed);
    const auto preview = previewed->at("preview");
    EXPECT_EQ(preview.at("accepted"), true);
    EXPECT_EQ(preview.at("name"), "Work");
    EXPECT_EQ(preview.at("appRuleCount"), 1);
    const auto before = call("splittunnel.get")->at("configs").size();
    EXPECT_EQ(call("splittunnel.get")->at("configs").size(), before) << "a preview stores nothing";

    const json::Value import{
        {"action", "import"}, {"scope", "local"}, {"payload", preview.at("payload")}, {"baseGeneration", 1}};
    auto imported = call("splittunnel.set", import.dump());
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->at("configs").size(), before + 1);
    EXPECT_EQ(imported->at("configs").back().at("matchers").size(), 4u);
    EXPECT_EQ(next("splittunnel").at("splitTunnel").at("generation"), imported->at("splitTunnel").at("generation"));
}

TEST_F(DemoMode, ASetTooLargeForAnyQrSymbolIsSharedByLinkAlone) {
    start(quick);
    json::Value matchers = json::Value::array();
    for (int i = 0; i < 120; ++i)
        matchers.push_back({{"kind", "domain_suffix"}, {"value", "host-" + std::to_string(i) + ".example"}});
    const json::Value body{{"id", "local-big"}, {"name", "Big"}, {"matchers", matchers}};
    const json::Value store{{"action", "store"},
                            {"scope", "local"},
                            {"configId", "local-big"},
                            {"payload", demo::split_rules::base64url_encode(body.dump())}};
    ASSERT_TRUE(call("splittunnel.set", store.dump()));
    auto shared = call("splittunnel.export", R"({"configId":"local-big","locale":"en"})");
    ASSERT_TRUE(shared);
    const auto share = shared->at("share");
    EXPECT_GT(share.at("link").get<std::string>().size(), 2953u) << "more than the largest symbol holds";
    EXPECT_EQ(share.at("qrSize"), 0);
    EXPECT_EQ(share.at("qrModules"), "");
}

TEST_F(DemoMode, AScanWhileConnectedFindsZonesThatCanBeSavedAndDismissed) {
    start(quick);
    ASSERT_TRUE(call("auth.password", R"({"email":"demo@ortavo.test","password":"ortavo-demo"})"));
    ASSERT_TRUE(call("start", R"({"locationId":"jp-tyo"})"));
    while (next("state").at("tunnel").at("state") != "connected") {
    }
    auto started = call("splittunnel.watch.start",
                        R"({"windowSeconds":30,"ignored":[{"kind":"domain_suffix","value":"corp.example"}]})");
    ASSERT_TRUE(started) << ipc::client_error_display(started.error());
    EXPECT_EQ(started->at("watching"), true);
    auto stopped = call("splittunnel.watch.stop");
    ASSERT_TRUE(stopped);
    const auto zones = stopped->at("zones");
    ASSERT_FALSE(zones.empty());
    const auto covered =
        std::ranges::find_if(zones, [](const json::Value& z) { return z.at("zone") == "cdn.corp.example"; });
    ASSERT_NE(covered, zones.end());
    EXPECT_EQ(covered->at("covered"), true);

    auto saved = call("splittunnel.scans.save", "{}");
    ASSERT_TRUE(saved);
    const std::string id = saved->at("scans").back().at("id");
    const json::Value dismiss{{"action", "dismiss"}, {"scanId", id}, {"zone", "vk.com"}};
    ASSERT_TRUE(call("splittunnel.review.set", dismiss.dump()));
    const json::Value get{{"scanId", id}};
    EXPECT_EQ(call("splittunnel.scans.get", get.dump())->at("scan").at("zoneCount"), zones.size() - 1);
    EXPECT_EQ(call("splittunnel.review.get")->at("review").at("dismissed").at(0).at("zones").at(0), "vk.com");
}

TEST(SplitRules, ValidatesRulesAsTheEditorShowsThem) {
    struct Row {
        const char* kind;
        const char* value;
        const char* canonical;  // null: refused with `code`
        const char* result_kind;
        const char* code;
    };
    const Row rows[] = {
        {"", "*.Example.COM", "example.com", "domain_suffix", nullptr},
        {"domain_exact", "mail.example.com", "mail.example.com", "domain_exact", nullptr},
        {"", "10.1.2.3/8", "10.0.0.0/8", "cidr", nullptr},
        {"", "192.168.0.1", "192.168.0.1", "ip", nullptr},
        {"", "C:\\Apps\\Code.exe", "code.exe", "app", nullptr},
        {"", "   ", nullptr, nullptr, "empty"},
        {"", "пример.рф", nullptr, nullptr, "not_ascii"},
        {"", "300.1.1.1", nullptr, nullptr, "invalid_address"},
        {"", "localhost", nullptr, nullptr, "invalid_domain"},
        {"android_thing", "x", nullptr, nullptr, "unsupported_kind"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const auto answer = demo::split_rules::validate_matcher(row.kind, row.value);
        if (row.canonical) {
            EXPECT_EQ(answer.at("valid"), true);
            EXPECT_EQ(answer.at("canonicalValue"), row.canonical);
            EXPECT_EQ(answer.at("kind"), row.result_kind);
        } else {
            EXPECT_EQ(answer.at("valid"), false);
            EXPECT_EQ(answer.at("errorCode"), row.code);
        }
    }
    EXPECT_FALSE(demo::split_rules::share_token("ortavo://split-set/x/abc"));
    EXPECT_EQ(demo::split_rules::share_token(" ortavo://split-set/1/ab-_ \n"), "ab-_");
    EXPECT_EQ(demo::split_rules::base64url_decode(demo::split_rules::base64url_encode("any\xff bytes")),
              "any\xff bytes");
}

TEST_F(DemoMode, AnImportedProxyIsListedAndPlacedInTheCatalogueWithoutItsPassword) {
    start(quick);
    const std::string secret = "pw-never-echoed-41";
    auto filed = call("proxy.import",
                      R"({"text":"socks5://alice:)" + secret + R"(@10.0.0.7:1080","commit":true,"source":"text"})");
    ASSERT_TRUE(filed);
    const std::string id = filed->at("filed").at(0).at("id").get<std::string>();
    EXPECT_EQ(next("proxies").at("proxies").size(), 3u);
    ASSERT_TRUE(
        call("proxy.credentials", R"({"proxyId":")" + id + R"(","username":"bob","password":")" + secret + R"("})"));
    auto detail = call("proxy.get", R"({"proxyId":")" + id + R"("})");
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->at("proxyDetail").at("username"), "bob");
    EXPECT_EQ(detail->at("proxyDetail").at("proxy").at("hasCredentials"), true);
    for (const char* op : {"proxy.list", "proxy.journal", "locations.list"}) {
        auto answer = call(op, R"({"refresh":false,"locale":"en"})");
        ASSERT_TRUE(answer) << op;
        EXPECT_EQ(answer->dump().find(secret), std::string::npos) << op;
    }
    auto document = call("proxy.document", R"({"proxyId":")" + id + R"("})");
    EXPECT_EQ(document->dump().find(secret), std::string::npos);
    EXPECT_NE(call("locations.list", R"({"refresh":false,"locale":"en"})")->dump().find("proxy:" + id),
              std::string::npos);
}

TEST_F(DemoMode, OwnServersAndProxiesAreMeasuredAndKeptAsFavouritesLikeTheFleet) {
    start(quick);
    const std::string proxy = "proxy:" + call("proxy.list", "{}")->at("proxies").at(0).at("id").get<std::string>();
    auto measured = call("latency.measure", R"({"locationIds":["selfhost:srv-fra","selfhost:srv-hel",")" + proxy +
                                                R"(","selfhost:gone"]})");
    ASSERT_TRUE(measured);
    const Json& all = measured->at("measurements");
    // A ready server and a proxy answer; a failed server and an unknown one do not.
    EXPECT_EQ(all.at(0).value("state", ""), "fresh");
    EXPECT_GT(all.at(0).value("ms", 0), 0);
    EXPECT_EQ(all.at(1).value("state", ""), "failed");
    EXPECT_EQ(all.at(2).value("state", ""), "fresh");
    EXPECT_EQ(all.at(3).value("state", ""), "failed");
    auto kept = call("favorites.set", R"({"locationIds":["selfhost:srv-fra",")" + proxy + R"(","selfhost:gone"]})");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->at("locationIds"), Json::array({"selfhost:srv-fra", proxy}));
}

TEST_F(DemoMode, AGrantsDocumentComesWithTheQrSymbolOfItsTextAndABrokenOneWithASizeNoSymbolHas) {
    start(quick);
    auto answer = call("ownserver.grantDocument", R"({"serverId":"srv-fra","grantId":"g-laptop"})");
    ASSERT_TRUE(answer);
    const auto& document = answer->at("document");
    EXPECT_EQ(test::read_qr(document.at("qrSize").get<int>(), document.at("qrModules").get<std::string>()),
              document.at("text").get<std::string>())
        << "a camera reads the document";

    auto issued = call("ownserver.grantIssue", R"({"serverId":"srv-fra","name":"broken phone"})");
    ASSERT_TRUE(issued);
    const json::Value ask{{"serverId", "srv-fra"}, {"grantId", issued->at("grant").at("id")}};
    auto broken = call("ownserver.grantDocument", ask.dump());
    ASSERT_TRUE(broken);
    const int size = broken->at("document").at("qrSize").get<int>();
    EXPECT_NE((size - 17) % 4, 0) << size << " is no QR version's size";
    EXPECT_EQ(broken->at("document").at("qrModules").get<std::string>().size(), static_cast<std::size_t>(size * size));
}

TEST_F(DemoMode, AnIssuedSignInCodeComesWithTheQrSymbolOfItsAddress) {
    start(quick);
    ASSERT_TRUE(call("auth.password", R"({"email":"demo@ortavo.test","password":"ortavo-demo"})"));
    auto issued = call("signincode.issue", R"({"label":"Tablet"})");
    ASSERT_TRUE(issued);
    const auto& code = issued->at("signInCode");
    const int size = code.at("qrSize").get<int>();
    const std::string modules = code.at("qrModules").get<std::string>();
    EXPECT_GE(size, 21);
    EXPECT_EQ((size - 17) % 4, 0) << "a QR version's size";
    ASSERT_EQ(modules.size(), static_cast<std::size_t>(size * size));
    EXPECT_EQ(modules.find_first_not_of("01"), std::string::npos);
    EXPECT_EQ(test::read_qr(size, modules), code.at("uri").get<std::string>()) << "a camera reads the address";
    auto listed = call("signincode.list");
    EXPECT_EQ(listed->dump().find(code.at("code").get<std::string>()), std::string::npos)
        << "lists never carry the code";
}

// Deploys to a machine whose key the client already trusts: no question, the stages move one by one with a
// rising revision, the packages report progress, and the run ends done with the list reported again.
TEST_F(DemoMode, ADeploymentWithATrustedKeyMovesThroughItsStagesToTheEnd) {
    start(demo::DemoTiming{20ms, 20ms, 20ms, 30ms, 60ms, 20ms, 5ms});
    auto probe = call("ownserver.probe", R"({"address":"192.0.2.9","sshUser":"root","sshSecretOnce":"pw"})");
    ASSERT_TRUE(probe);
    const std::string fingerprint = probe->at("probe").at("hostKey").at("fingerprint").get<std::string>();
    auto again = call("ownserver.probe",
                      R"({"address":"192.0.2.9","sshUser":"root","sshSecretOnce":"pw","hostKeyFingerprint":")" +
                          fingerprint + R"("})");
    EXPECT_FALSE(again->at("probe").contains("hostKey")) << "a matching key is not asked about again";
    auto changed =
        call("ownserver.probe",
             R"({"address":"192.0.2.9","sshUser":"root","sshSecretOnce":"pw","hostKeyFingerprint":"SHA256:old"})");
    EXPECT_EQ(changed->at("probe").at("code"), "E_HOST_KEY_CHANGED");

    auto deployed = call("ownserver.deploy",
                         R"({"address":"192.0.2.9","sshUser":"root","sshSecretOnce":"pw","hostKeyFingerprint":")" +
                             fingerprint + R"("})");
    ASSERT_TRUE(deployed);
    EXPECT_EQ(deployed->at("deployment").at("state"), "running");
    std::int64_t revision = 0;
    bool progressed = false;
    json::Value last;
    for (auto event = next("ownServerDeployment"); !event.is_null(); event = next("ownServerDeployment")) {
        last = event.at("ownServerDeployment");
        EXPECT_GT(last.at("revision").get<std::int64_t>(), revision);
        revision = last.at("revision").get<std::int64_t>();
        for (const auto& stage : last.at("stages"))
            if (stage.contains("progress") && stage.at("progress").at("done").get<int>() > 0) progressed = true;
        if (last.at("state") != "running") break;
    }
    EXPECT_EQ(last.at("state"), "done");
    EXPECT_TRUE(progressed);
    EXPECT_FALSE(last.contains("_cover")) << "no bookkeeping members leak";
    const auto list = next("ownServers").at("ownServers");
    EXPECT_EQ(list.back().at("state"), "ready");
    EXPECT_EQ(call("ownserver.journal.list")->at("journal").at(0).at("outcome"), "succeeded");
    auto erased = call("ownserver.erase", R"({"serverId":")" + last.at("serverId").get<std::string>() + R"("})");
    ASSERT_TRUE(erased);
    EXPECT_GT(erased->at("deployment").at("revision").get<std::int64_t>(), revision)
        << "a new run of the server is the newer one";
}

// Without a trusted key the engine asks; accepting starts the stages, revoking a grant reports its phases.
TEST_F(DemoMode, AQuestionedHostKeyIsAcceptedAndARevocationReportsItsPhases) {
    start(demo::DemoTiming{20ms, 20ms, 20ms, 30ms, 60ms, 20ms, 5ms});
    auto deployed = call("ownserver.deploy",
                         R"({"address":"192.0.2.10","sshUser":"root","sshSecretOnce":"pw","name":"fail please"})");
    ASSERT_TRUE(deployed);
    const auto run = deployed->at("deployment");
    ASSERT_EQ(run.at("state"), "awaiting_host_key");
    const std::string id = run.at("serverId").get<std::string>();
    auto accepted = call("ownserver.acceptHostKey", R"({"serverId":")" + id + R"(","fingerprint":")" +
                                                        run.at("question").at("fingerprint").get<std::string>() +
                                                        R"(","accepted":true})");
    ASSERT_TRUE(accepted);
    json::Value last;
    for (auto event = next("ownServerDeployment"); !event.is_null(); event = next("ownServerDeployment")) {
        last = event.at("ownServerDeployment");
        if (last.at("state") != "running") break;
    }
    EXPECT_EQ(last.at("state"), "failed") << "a name asking for a failure fails at the packages";
    EXPECT_EQ(last.at("code"), "package_install_failed");
    EXPECT_NE(call("ownserver.transcript")->at("transcript").at("text").get<std::string>().find("E: "),
              std::string::npos);

    ASSERT_TRUE(call("ownserver.grantRevoke", R"({"serverId":"srv-fra","grantId":"g-laptop"})"));
    std::vector<std::string> phases;
    for (auto event = next("ownServerGrantRevocation"); !event.is_null(); event = next("ownServerGrantRevocation")) {
        phases.push_back(event.at("ownServerGrantRevocation").at("phase").get<std::string>());
        if (phases.back() == "done") break;
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"connecting", "removing", "checking", "saving", "done"}));
}

TEST(DemoOwnServers, SwitchedOffTheListAndTheJournalAreUnknownOperations) {
    demo::DemoOperations operations(Json::parse(R"({"ownServers":{"switchedOff":true}})"));
    for (const char* op : {"ownserver.list", "ownserver.journal.list"}) {
        auto answered = operations.answer(Json{{"id", "1"}, {"op", op}});
        ASSERT_TRUE(answered);
        EXPECT_EQ(answered->body.at("error").at("code"), "E_UNKNOWN_OP") << op;
    }
}

TEST_F(DemoMode, KeepsNoFrameTheClientWrote) {
    start(quick);
    ASSERT_TRUE(call("auth.password", R"({"email":"demo@ortavo.test","password":"ortavo-demo"})"));
    EXPECT_TRUE(engine_->frames().empty()) << "they carry passwords";
}

// A stand-in for the support stand-in: answers one request line on its control socket with `reply`.
class ControlPeer {
public:
    ControlPeer(std::filesystem::path path, std::string reply) : path_(std::move(path)) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(fd_, 1);
        thread_ = std::thread([this, reply = std::move(reply)] {
            const int peer = ::accept(fd_, nullptr, nullptr);
            if (peer < 0) return;
            char buffer[4096];
            while (request_.find('\n') == std::string::npos) {
                const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request_.append(buffer, static_cast<std::size_t>(got));
            }
            ::send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(peer);
        });
    }
    ~ControlPeer() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
        std::filesystem::remove(path_);
    }
    // Read only after the answer came back.
    const std::string& request() const { return request_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::string request_;
    std::thread thread_;
};

TEST_F(DemoMode, AsksTheSupportStandInForTicketsOnTheSignedInAccountsBehalf) {
    start(quick);
    test_support::ScratchFolder control_dir;
    const auto control = control_dir.path() / "support.sock";
    ::setenv("ORTAVO_SUPPORT_CONTROL", control.c_str(), 1);
    EXPECT_EQ(call("support.ticket")->at("refused"), "unauthorized") << "nobody is signed in";
    ASSERT_TRUE(call("auth.activate", R"({"code":"482177"})"));
    {
        ControlPeer peer(control, R"({"page":{"events":[],"hasMore":false}})"
                                  "\n");
        auto answer = call("support.history", R"({"threadId":"t1","limit":100})");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->at("page").at("hasMore"), false);
        const auto request = json::Value::parse(peer.request().substr(0, peer.request().find('\n')));
        EXPECT_EQ(request.at("op"), "support.history");
        EXPECT_EQ(request.at("params"), json::Value::parse(R"({"threadId":"t1","limit":100})"));
        EXPECT_FALSE(request.at("account").get<std::string>().empty());
    }
    {
        ControlPeer peer(control, R"({"error":"attachment_not_found"})"
                                  "\n");
        EXPECT_EQ(call("support.attachmentLink")->at("refused"), "attachment_not_found");
    }
    EXPECT_EQ(call("support.attachmentIntent")->at("refused"), "upstream_unreachable");
    ::unsetenv("ORTAVO_SUPPORT_CONTROL");
    EXPECT_EQ(call("support.ticket")->at("refused"), "support_not_configured");
}

}  // namespace
}  // namespace ortavo::dev_engine
