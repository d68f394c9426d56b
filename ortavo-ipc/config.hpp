// The pipe client's configuration and the per-operation answer deadlines.
//
// Every duration is settable so that tests run in milliseconds; the defaults
// are the product's. Nothing here is read from a file or the environment.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ortavo::ipc {

using Duration = std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

struct ClientConfig {
    std::string pipe_path;
    Duration connect_window;
    bool anonymous_qos;  // kept for the record; the socket has no quality-of-service level
    std::string client_name;
    std::string client_version;
    Duration request_timeout;  // the hello's wait; fallback deadline of unlisted operations
    Duration deadline_slack;   // added to every table or fallback deadline
    Duration backoff_initial;
    Duration backoff_max;
    std::uint32_t min_version;
    std::uint32_t max_version;
    // Pause between two connection attempts inside the connect window.
    Duration connect_retry_pause;
    // Seed of the reconnection jitter; none seeds it from the system clock.
    std::optional<std::uint64_t> jitter_seed;
};

ClientConfig default_client_config();

// Operation name (byte order) to milliseconds.
struct DeadlineTable {
    std::map<std::string, std::uint64_t, std::less<>> ops;
};

struct DeadlineParseError {
    std::string message;
};

// Reads the nested form {"version", "defaultMs", "ops"} or, failing that, the
// flat form of operation names to milliseconds.
std::expected<DeadlineTable, DeadlineParseError> parse_deadline_document(std::string_view text);

// The process's table, parsed on first use from the deadline document built in
// from the operation table (operations.hpp). A built-in document that does not
// parse is a build defect and stops the process.
std::shared_ptr<const DeadlineTable> shared_deadline_table();

struct Deadlines {
    std::shared_ptr<const DeadlineTable> table;
    Duration fallback;
    Duration slack;
};

Deadlines make_deadlines(const ClientConfig&);

// The table's milliseconds for the exact (byte-wise) name, or the fallback;
// plus the slack.
Duration deadline_for(const Deadlines&, std::string_view op);

}  // namespace ortavo::ipc
