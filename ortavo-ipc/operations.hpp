// The engine's operation vocabulary, built in from the table ortavo-ipc/operations.json: each operation's
// answer deadline and whether its parameters carry a secret.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ortavo::ipc {

struct Operation {
    std::string_view name;
    std::uint64_t deadline_ms;  // before the slack
    bool secret;                // only its own typed command may send it
};

// Every operation once, in the table's order (the order of the engine's protocol).
std::span<const Operation> operations();

// The table's deadlines as the flat deadline document: operation names to milliseconds.
std::string_view operation_deadline_document();

}  // namespace ortavo::ipc
