#include "ortavo-ipc/config.hpp"

#include "common/json.hpp"
#include "ortavo-ipc/connection.hpp"
#include "ortavo-ipc/operations.hpp"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace ortavo::ipc {

using namespace std::chrono_literals;

namespace {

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
        auto parsed = parse_deadline_document(operation_deadline_document());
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
