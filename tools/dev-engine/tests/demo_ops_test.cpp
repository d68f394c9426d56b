// The demo mode against the real pipe client: every operation of the engine answers with the members the
// interface reads (one table, walked in order on one live state), and the events follow from that state.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "tools/dev-engine/client_runtime.hpp"
#include "tools/dev-engine/demo/demo_state.hpp"
#include "tools/dev-engine/scratch.hpp"
#include "tools/dev-engine/server.hpp"

namespace ortavo::dev_engine {
namespace {

using namespace std::chrono_literals;

// Every operation the engine offers, in its protocol's order.
const std::vector<std::string> all_operations{
    "hello", "ping", "subscribe", "status", "start", "stop", "probe", "connection.mode.get", "connection.mode.set",
    "killswitch.get", "killswitch.set", "update.check", "update.apply", "update.status", "capabilities",
    "locations.list", "devices.list", "lease.status", "speedtest.status", "speedtest.claim", "speedtest.run",
    "latency.measure", "devices.rename", "devices.revoke", "favorites.get", "favorites.set", "logs.read", "logs.clear",
    "auth.status", "auth.begin", "auth.web.begin", "auth.cancel", "auth.sign-out", "auth.activate", "auth.password",
    "auth.signUp", "auth.resendVerification", "auth.resetPassword", "signincode.list", "signincode.issue",
    "signincode.reveal", "signincode.revoke", "account.delete", "notifications.list", "notifications.refresh",
    "notifications.markRead", "account.status", "account.trial", "support.ticket", "support.attachmentIntent",
    "support.attachmentLink", "support.history", "splittunnel.get", "splittunnel.set", "splittunnel.validateMatcher",
    "splittunnel.revalidate", "splittunnel.watch.start", "splittunnel.watch.progress", "splittunnel.watch.stop",
    "splittunnel.export", "splittunnel.preview", "splittunnel.assignments.set", "splittunnel.probe",
    "splittunnel.scans.list", "splittunnel.scans.save", "splittunnel.scans.get", "splittunnel.scans.delete",
    "splittunnel.review.get", "splittunnel.review.set", "ownserver.list", "ownserver.get", "ownserver.deploy",
    "ownserver.cancel", "ownserver.erase", "ownserver.forget", "ownserver.rename", "ownserver.grantIssue",
    "ownserver.grants", "ownserver.grantRevoke", "ownserver.grantDocument", "ownserver.import",
    "ownserver.journal.list", "ownserver.journal.clear", "ownserver.transcript", "ownserver.grantRename",
    "ownserver.acceptHostKey", "ownserver.probe", "ownserver.coverDns", "ownserver.traffic", "ownserver.credentialSave",
    "ownserver.credentialForget", "ownserver.redeploy", "ownserver.installerUpdate", "ownserver.connect", "proxy.list",
    "proxy.get", "proxy.import", "proxy.rename", "proxy.country", "proxy.door", "proxy.forget", "proxy.connect",
    "proxy.rotate", "proxy.rotateCancel", "proxy.rotations", "proxy.journal", "proxy.document", "proxy.pin",
    "proxy.check", "proxy.credentials", "proxy.rotateSkipCheck", "proxy.importSelected", "bootstrap",
    "preferences.get", "preferences.set"};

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
    {"bootstrap", "{}", {"/bootstrap/maintenance/active", "/bootstrap/minimumSupportedVersion", "/bootstrap/update"}, ""},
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
    {"auth.password", R"({"email":"demo@ortavo.test","password":"ortavo-demo"})", {"/state", "/account/fingerprint"}, ""},
    {"auth.signUp", R"({"email":"new@ortavo.test","password":"x"})", {"/accepted"}, ""},
    {"auth.resendVerification", R"({"email":"new@ortavo.test"})", {"/accepted"}, ""},
    {"auth.resetPassword", R"({"email":"not-an-address"})", {}, "E_INVALID_PARAMS"},
    {"account.status", "{}", {"/standing", "/ortavoId", "/entitlement/status", "/entitlement/deviceLimit", "/plans/0"}, ""},
    {"account.trial", "{}", {"/refused"}, ""},
    {"locations.list", R"({"refresh":false,"locale":"en"})",
     {"/catalog/locations/30/id", "/catalog/locations/0/mapPosition/latitude", "/catalog/locations/0/offers/0/protocolId",
      "/catalog/locations/0/countryCode", "/catalog/locations/0/city", "/catalog/locations/0/status"}, ""},
    {"latency.measure", R"({"locationIds":["de-fra","nope"]})",
     {"/measurements/0/ms", "/measurements/1/state", "/intercepted", "/foreignTunnel"}, ""},
    {"latency.measure", "{}", {}, "E_INVALID_PARAMS"},
    {"favorites.get", "{}", {"/locationIds", "/revision"}, ""},
    {"favorites.set", R"({"locationIds":["nl-ams","gone"]})", {"/locationIds/0", "/revision"}, ""},
    {"connection.mode.get", "{}", {"/connectionMode/mode", "/connectionMode/supportedModes", "/connectionMode/canChange"}, ""},
    {"connection.mode.set", R"({"mode":"local_proxy","listenPort":1080})", {"/connectionMode/listenAddress"}, ""},
    {"connection.mode.set", R"({"mode":"vpn"})", {}, "E_INVALID_PARAMS"},
    {"connection.mode.set", R"({"mode":"tun"})", {"/connectionMode/mode"}, ""},
    {"killswitch.get", "{}", {"/killswitch/mode", "/killswitch/engaged"}, ""},
    {"killswitch.set", R"({"mode":"auto","allowLocalNetwork":false})", {"/killswitch/mode", "/killswitch/allowLocalNetwork"}, ""},
    {"killswitch.set", R"({"mode":"sometimes"})", {}, "E_INVALID_PARAMS"},
    {"start", R"({"locationId":"nl-ams"})", {"/tunnel/state", "/tunnel/locationId"}, ""},
    {"start", "{}", {}, "E_BUSY"},
    {"stop", "{}", {"/tunnel/state"}, ""},
    {"update.status", "{}", {"/update/phase"}, ""},
    {"update.apply", "{}", {}, "E_BUSY"},
    {"update.check", "{}", {"/update/phase", "/update/currentVersion", "/update/availableVersion"}, ""},
    {"devices.list", "{}", {"/devices/0/id", "/devices/0/name"}, ""},
    {"devices.rename", R"({"deviceId":"dev-phone","name":"Old phone"})", {"/devices/1/name"}, ""},
    {"devices.revoke", R"({"deviceId":"dev-this"})", {}, "E_FORBIDDEN"},
    {"devices.revoke", R"({"deviceId":"dev-laptop"})", {"/devices"}, ""},
    {"devices.rename", R"({"deviceId":"nope","name":"x"})", {}, "E_NOT_FOUND"},
    {"signincode.list", "{}", {"/codes"}, ""},
    {"signincode.issue", "{}", {"/code/id", "/code/code", "/code/expiresAt"}, ""},
    {"signincode.reveal", R"({"codeId":"nope"})", {}, "E_NOT_FOUND"},
    {"signincode.revoke", R"({"codeId":"nope"})", {}, "E_NOT_FOUND"},
    {"notifications.list", "{}", {"/inbox/items/0/id", "/inbox/items/0/publishedAt", "/inbox/readIds", "/inbox/revision"}, ""},
    {"notifications.refresh", "{}", {"/inbox/items", "/inbox/fetchedAt"}, ""},
    {"notifications.markRead", R"({"ids":["dev-welcome"]})", {"/inbox/readIds/0"}, ""},
    {"logs.read", R"({"limit":5000})", {"/records/0/at", "/records/0/level", "/records/0/message", "/truncated", "/available"}, ""},
    {"logs.read", R"({"limit":5000,"source":"engine.packet","protocol":"awg2"})", {"/records/0/route"}, ""},
    {"logs.clear", "{}", {}, ""},
    {"support.ticket", "{}", {"/ticket/id"}, ""},
    {"support.attachmentIntent", "{}", {"/intent/id"}, ""},
    {"support.attachmentLink", R"({"attachmentId":"a"})", {"/link/url"}, ""},
    {"support.history", "{}", {"/tickets"}, ""},
    {"splittunnel.get", "{}", {"/splitTunnel/mode", "/splitTunnel/entries"}, ""},
    {"splittunnel.set", R"({"mode":"bypass","entries":[{"kind":"app","path":"/usr/bin/firefox"}]})", {"/splitTunnel/entries/0"}, ""},
    {"splittunnel.set", R"({"mode":"half"})", {}, "E_INVALID_PARAMS"},
    {"splittunnel.validateMatcher", R"({"matcher":"*.example"})", {"/valid", "/problems"}, ""},
    {"splittunnel.revalidate", "{}", {"/splitTunnel/mode"}, ""},
    {"splittunnel.watch.start", "{}", {"/watch/id"}, ""},
    {"splittunnel.watch.progress", R"({"watchId":"w"})", {"/watch/state"}, ""},
    {"splittunnel.watch.stop", R"({"watchId":"w"})", {"/watch/state"}, ""},
    {"splittunnel.export", "{}", {"/document/mode"}, ""},
    {"splittunnel.preview", "{}", {"/preview/matches"}, ""},
    {"splittunnel.assignments.set", R"({"assignments":[]})", {"/splitTunnel/assignments"}, ""},
    {"splittunnel.probe", "{}", {"/verdict"}, ""},
    {"splittunnel.scans.save", R"({"name":"mine"})", {"/scan/id"}, ""},
    {"splittunnel.scans.list", "{}", {"/scans/0/name"}, ""},
    {"splittunnel.scans.get", R"({"scanId":"nope"})", {}, "E_NOT_FOUND"},
    {"splittunnel.scans.delete", R"({"scanId":"nope"})", {"/scans/0"}, ""},
    {"splittunnel.review.get", "{}", {"/review/pending"}, ""},
    {"splittunnel.review.set", R"({"review":{"pending":[]}})", {"/review/pending"}, ""},
    {"proxy.list", "{}", {"/proxies/0/id", "/proxies/0/scheme", "/proxies/0/host", "/proxies/0/port"}, ""},
    {"proxy.get", R"({"proxyId":"px-home"})", {"/proxy/name"}, ""},
    {"proxy.get", R"({"proxyId":"nope"})", {}, "E_NOT_FOUND"},
    {"proxy.rename", R"({"proxyId":"px-home","name":"Router"})", {"/proxy/name"}, ""},
    {"proxy.country", R"({"proxyId":"px-home","countryCode":"FR"})", {"/proxy/countryCode"}, ""},
    {"proxy.door", R"({"proxyId":"px-home","door":"vpn"})", {"/proxy/door"}, ""},
    {"proxy.pin", R"({"proxyId":"px-home","pinned":true})", {"/proxy/pinned"}, ""},
    {"proxy.credentials", R"({"proxyId":"px-home","username":"u","password":"p"})", {"/proxy/credentials"}, ""},
    {"proxy.check", R"({"proxyId":"px-home"})", {"/proxy/lastCheck/verdict"}, ""},
    {"proxy.import", R"({"text":"socks5://10.0.0.2:1080\ngarbage","dryRun":true})", {"/preview/0/host", "/findings/0/code"}, ""},
    {"proxy.importSelected", R"({"text":"http://10.0.0.3:8080"})", {"/filed", "/proxies/2/port"}, ""},
    {"proxy.connect", R"({"proxyId":"px-office"})", {"/tunnel/state"}, ""},
    {"proxy.rotate", R"({"proxyId":"px-office"})", {"/proxy/rotation/phase"}, ""},
    {"proxy.rotateCancel", "{}", {}, ""},
    {"proxy.rotateSkipCheck", "{}", {}, ""},
    {"proxy.rotations", "{}", {"/rotations"}, ""},
    {"proxy.journal", "{}", {"/entries"}, ""},
    {"proxy.document", "{}", {"/document/proxies"}, ""},
    {"proxy.forget", R"({"proxyId":"px-office"})", {"/proxies"}, ""},
    {"ownserver.list", "{}", {"/servers/0/id", "/servers/0/state", "/servers/0/origin"}, ""},
    {"ownserver.get", R"({"serverId":"srv-fra"})", {"/detail/server/id", "/detail/address", "/detail/variants/0/variantId"}, ""},
    {"ownserver.get", R"({"serverId":"s"})", {}, "E_NOT_FOUND"},
    {"ownserver.grants", R"({"serverId":"srv-fra"})", {"/grants/0/id", "/grants/0/name"}, ""},
    {"ownserver.probe", R"({"address":"203.0.113.50","sshUser":"root","sshSecretOnce":"pw"})",
     {"/probe/resolved/status", "/probe/signedIn/status", "/probe/hostKey/fingerprint", "/probe/platform/supported"}, ""},
    {"ownserver.coverDns", R"({"address":"203.0.113.10","domain":"cover.example"})", {"/coverDns/verdict", "/coverDns/found"}, ""},
    {"ownserver.deploy", R"({"address":"203.0.113.50","sshUser":"root","sshSecretOnce":"pw"})",
     {"/deployment/serverId", "/deployment/revision", "/deployment/question/fingerprint"}, ""},
    {"ownserver.deploy", R"({"address":"unreachable.example","sshUser":"root","sshSecretOnce":"pw"})", {}, "E_HOST_UNREACHABLE"},
    {"ownserver.acceptHostKey", R"({"serverId":"srv-fra","fingerprint":"x","accepted":true})", {}, "E_NOT_FOUND"},
    {"ownserver.cancel", R"({"serverId":"srv-fra"})", {}, "E_NOT_FOUND"},
    {"ownserver.redeploy", R"({"serverId":"srv-ams"})", {}, "E_CREDENTIAL_REQUIRED"},
    {"ownserver.redeploy", R"({"serverId":"srv-hel","protocolId":"awg"})", {"/deployment/state", "/deployment/stages/0/stage"}, ""},
    {"ownserver.erase", R"({"serverId":"srv-ams"})", {}, "E_CREDENTIAL_REQUIRED"},
    {"ownserver.rename", R"({"serverId":"srv-fra","name":"Frankfurt"})", {"/server/name"}, ""},
    {"ownserver.credentialSave", R"({"serverId":"srv-ams","sshSecretOnce":"wrong"})", {}, "E_HOST_AUTH_REFUSED"},
    {"ownserver.credentialForget", R"({"serverId":"srv-hel"})", {"/server/id"}, ""},
    {"ownserver.grantIssue", R"({"serverId":"srv-fra","name":"Tablet"})", {"/grant/id", "/grant/issuedAt"}, ""},
    {"ownserver.grantRename", R"({"serverId":"srv-fra","grantId":"g-laptop","name":"Work laptop"})", {"/grant/name"}, ""},
    {"ownserver.grantDocument", R"({"serverId":"srv-fra","grantId":"g-laptop"})",
     {"/document/fileName", "/document/text", "/document/qrSize", "/document/qrModules"}, ""},
    {"ownserver.traffic", R"({"serverId":"srv-fra","refresh":true})", {"/traffic/readAt", "/traffic/peers/0/days/0/rx"}, ""},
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
        auto config = ipc::default_client_config();
        config.pipe_path = engine_->socket_path().string();
        client_.start_client(config, 256);
        for (;;) {
            auto event = client_.next_event(5000ms);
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

    ScratchDir dir_;
    std::shared_ptr<demo::DemoOperations> operations_;
    std::unique_ptr<DevEngine> engine_;
    ClientRuntime client_;
};

// Slow enough that the table's start and stop do not race the tunnel's own steps, quick enough for events.
constexpr demo::DemoTiming quick{20ms, 20ms, 20ms, 30ms, 60ms, 20ms};

TEST_F(DemoMode, AnswersEveryOperationWithTheMembersItsCallersRead) {
    start(demo::DemoTiming{5s, 5s, 5s, 5s, 5s, 5s});
    const auto offered = operations_->operations();
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()),
              std::set<std::string>(all_operations.begin(), all_operations.end()));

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
    EXPECT_EQ(covered, std::set<std::string>(all_operations.begin(), all_operations.end()));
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
    EXPECT_EQ(next("update").at("update").at("phase"), "checking");
    EXPECT_EQ(next("update").at("update").at("phase"), "available");
    EXPECT_EQ(call("bootstrap")->at("bootstrap").at("update"), "optional");
    ASSERT_TRUE(call("update.apply"));
    std::vector<std::string> phases;
    for (auto update = next("update"); phases.size() < 5 && !update.is_null(); update = next("update")) {
        phases.push_back(update.at("update").at("phase").get<std::string>());
        if (phases.back() == "staged") break;
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"downloading", "downloading", "downloading", "downloading", "staged"}));
}

// Deploys to a machine whose key the client already trusts: no question, the stages move one by one with a
// rising revision, the packages report progress, and the run ends done with the list reported again.
TEST_F(DemoMode, ADeploymentWithATrustedKeyMovesThroughItsStagesToTheEnd) {
    start(demo::DemoTiming{20ms, 20ms, 20ms, 30ms, 60ms, 20ms, 5ms});
    auto probe = call("ownserver.probe", R"({"address":"192.0.2.9","sshUser":"root","sshSecretOnce":"pw"})");
    ASSERT_TRUE(probe);
    const std::string fingerprint = probe->at("probe").at("hostKey").at("fingerprint").get<std::string>();
    auto again = call("ownserver.probe", R"({"address":"192.0.2.9","sshUser":"root","sshSecretOnce":"pw","hostKeyFingerprint":")" +
                                             fingerprint + R"("})");
    EXPECT_FALSE(again->at("probe").contains("hostKey")) << "a matching key is not asked about again";
    auto changed = call("ownserver.probe", R"({"address":"192.0.2.9","sshUser":"root","sshSecretOnce":"pw","hostKeyFingerprint":"SHA256:old"})");
    EXPECT_EQ(changed->at("probe").at("code"), "E_HOST_KEY_CHANGED");

    auto deployed = call("ownserver.deploy", R"({"address":"192.0.2.9","sshUser":"root","sshSecretOnce":"pw","hostKeyFingerprint":")" +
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
    EXPECT_GT(erased->at("deployment").at("revision").get<std::int64_t>(), revision) << "a new run of the server is the newer one";
}

// Without a trusted key the engine asks; accepting starts the stages, revoking a grant reports its phases.
TEST_F(DemoMode, AQuestionedHostKeyIsAcceptedAndARevocationReportsItsPhases) {
    start(demo::DemoTiming{20ms, 20ms, 20ms, 30ms, 60ms, 20ms, 5ms});
    auto deployed = call("ownserver.deploy", R"({"address":"192.0.2.10","sshUser":"root","sshSecretOnce":"pw","name":"fail please"})");
    ASSERT_TRUE(deployed);
    const auto run = deployed->at("deployment");
    ASSERT_EQ(run.at("state"), "awaiting_host_key");
    const std::string id = run.at("serverId").get<std::string>();
    auto accepted = call("ownserver.acceptHostKey", R"({"serverId":")" + id + R"(","fingerprint":")" +
                                                        run.at("question").at("fingerprint").get<std::string>() + R"(","accepted":true})");
    ASSERT_TRUE(accepted);
    json::Value last;
    for (auto event = next("ownServerDeployment"); !event.is_null(); event = next("ownServerDeployment")) {
        last = event.at("ownServerDeployment");
        if (last.at("state") != "running") break;
    }
    EXPECT_EQ(last.at("state"), "failed") << "a name asking for a failure fails at the packages";
    EXPECT_EQ(last.at("code"), "package_install_failed");
    EXPECT_NE(call("ownserver.transcript")->at("transcript").at("text").get<std::string>().find("E: "), std::string::npos);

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

}  // namespace
}  // namespace ortavo::dev_engine
