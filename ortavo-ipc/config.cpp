#include "ortavo-ipc/config.hpp"

#include "common/json.hpp"
#include "ortavo-ipc/connection.hpp"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace ortavo::ipc {

using namespace std::chrono_literals;

namespace {

// The engine's operation vocabulary with each operation's answer deadline.
constexpr std::string_view built_in_deadlines = R"({
"account.delete":10000,"account.status":10000,"account.trial":10000,"auth.cancel":10000,
"auth.resendVerification":10000,"auth.resetPassword":10000,"auth.sign-out":10000,"auth.signUp":10000,
"auth.status":10000,"capabilities":10000,"devices.rename":10000,"devices.revoke":10000,"favorites.get":10000,
"favorites.set":10000,"hello":10000,"killswitch.get":10000,"killswitch.set":10000,"lease.status":10000,
"logs.clear":10000,"logs.read":10000,"notifications.list":10000,"notifications.markRead":10000,
"ownserver.cancel":10000,"ownserver.connect":10000,"ownserver.forget":10000,"ownserver.credentialForget":10000,
"ownserver.get":10000,"ownserver.grantDocument":10000,"ownserver.grants":10000,"ownserver.import":10000,
"ownserver.journal.clear":10000,"ownserver.journal.list":10000,"ownserver.list":10000,"ownserver.rename":10000,
"ownserver.transcript":10000,"ping":10000,"preferences.get":10000,"preferences.set":10000,"proxy.connect":10000,
"proxy.country":10000,"proxy.credentials":10000,"proxy.document":10000,"proxy.door":10000,"proxy.forget":10000,
"proxy.get":10000,"proxy.import":10000,"proxy.importSelected":10000,"proxy.journal":10000,"proxy.list":10000,
"proxy.pin":10000,"proxy.rename":10000,"proxy.rotate":10000,"proxy.rotateCancel":10000,
"proxy.rotateSkipCheck":10000,"proxy.rotations":10000,"signincode.issue":10000,"signincode.list":10000,
"signincode.reveal":10000,"signincode.revoke":10000,"speedtest.claim":10000,"speedtest.status":10000,
"splittunnel.assignments.set":10000,"splittunnel.export":10000,"splittunnel.get":10000,
"splittunnel.preview":10000,"splittunnel.probe":10000,"splittunnel.revalidate":10000,
"splittunnel.review.get":10000,"splittunnel.review.set":10000,"splittunnel.scans.delete":10000,
"splittunnel.scans.get":10000,"splittunnel.scans.list":10000,"splittunnel.scans.save":10000,
"splittunnel.set":10000,"splittunnel.validateMatcher":10000,"splittunnel.watch.progress":10000,
"splittunnel.watch.start":10000,"splittunnel.watch.stop":10000,"status":10000,"subscribe":10000,
"support.attachmentIntent":10000,"support.history":10000,"support.attachmentLink":10000,"support.ticket":10000,
"update.apply":10000,"update.status":10000,"connection.mode.get":10000,"connection.mode.set":10000,
"auth.activate":15000,"auth.begin":15000,"auth.web.begin":15000,"bootstrap":15000,
"notifications.refresh":15000,"ownserver.coverDns":15000,"start":15000,"stop":15000,"update.check":15000,
"auth.password":20000,"devices.list":20000,"locations.list":20000,"proxy.check":20000,
"latency.measure":30000,"probe":30000,
"ownserver.acceptHostKey":60000,"ownserver.deploy":60000,"ownserver.erase":60000,
"ownserver.credentialSave":60000,"ownserver.redeploy":60000,"ownserver.grantIssue":60000,
"ownserver.grantRename":60000,"ownserver.grantRevoke":60000,"ownserver.probe":60000,"ownserver.traffic":60000,
"speedtest.run":60000,
"ownserver.installerUpdate":240000
}
)";

// An object of operation names to milliseconds; a later duplicate has
// already replaced the earlier one in the parsed value.
std::optional<std::map<std::string, std::uint64_t, std::less<>>> read_ops(const json::Value& value) {
    if (!value.is_object()) return std::nullopt;
    std::map<std::string, std::uint64_t, std::less<>> ops;
    for (const auto& [name, ms] : value.items()) {
        auto n = json::non_negative_integer(ms);
        if (!n) return std::nullopt;
        ops.emplace(name, *n);
    }
    return ops;
}

std::optional<DeadlineTable> read_nested(const json::Document& doc) {
    const json::Value& root = doc.value;
    if (!root.is_object()) return std::nullopt;
    for (std::string_view member : {"version", "defaultMs", "ops"}) {
        if (!root.contains(member) || json::has_duplicate(doc, "", member)) return std::nullopt;
    }
    auto version = json::non_negative_integer(root.at("version"));
    if (!version || *version > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    if (!json::non_negative_integer(root.at("defaultMs"))) return std::nullopt;
    auto ops = read_ops(root.at("ops"));
    if (!ops) return std::nullopt;
    return DeadlineTable{std::move(*ops)};
}

Duration saturating_add(Duration a, Duration b) {
    if (b > Duration::zero() && a > Duration::max() - b) return Duration::max();
    return a + b;
}

}  // namespace

ClientConfig default_client_config() {
    return ClientConfig{
        .pipe_path = R"(\\.\pipe\OrtaVo.Control.v1)",
        .connect_window = 2s,
        .anonymous_qos = false,
        .client_name = "OrtaVo Desktop",
        .client_version = "1.5.0",
        .request_timeout = 15s,
        .deadline_slack = 5s,
        .backoff_initial = 500ms,
        .backoff_max = 8s,
        .min_version = 1,
        .max_version = 1,
        .connect_retry_pause = 50ms,
        .jitter_seed = std::nullopt,
    };
}

std::expected<DeadlineTable, DeadlineParseError> parse_deadline_document(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc) return std::unexpected(DeadlineParseError{doc.error().message});
    if (auto nested = read_nested(*doc)) return std::move(*nested);
    if (auto flat = read_ops(doc->value)) return DeadlineTable{std::move(*flat)};
    return std::unexpected(DeadlineParseError{"data did not match any variant of untagged enum DeadlineDocument"});
}

std::shared_ptr<const DeadlineTable> shared_deadline_table() {
    static const std::shared_ptr<const DeadlineTable> table = [] {
        auto parsed = parse_deadline_document(built_in_deadlines);
        if (!parsed) {
            std::fprintf(stderr, "the shared deadline table is valid: %s\n", parsed.error().message.c_str());
            std::abort();
        }
        return std::make_shared<const DeadlineTable>(std::move(*parsed));
    }();
    return table;
}

Deadlines make_deadlines(const ClientConfig& config) {
    return Deadlines{shared_deadline_table(), config.request_timeout, config.deadline_slack};
}

Duration deadline_for(const Deadlines& deadlines, std::string_view op) {
    Duration base = deadlines.fallback;
    if (deadlines.table) {
        if (auto it = deadlines.table->ops.find(op); it != deadlines.table->ops.end()) {
            constexpr std::uint64_t max_ms = static_cast<std::uint64_t>(Duration::max().count() / 1'000'000);
            base = it->second > max_ms ? Duration::max() : Duration(static_cast<Duration::rep>(it->second) * 1'000'000);
        }
    }
    return saturating_add(base, deadlines.slack);
}

}  // namespace ortavo::ipc
