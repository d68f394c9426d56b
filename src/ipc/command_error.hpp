#pragma once
// The two rejection records the interface receives: `CommandError` from the
// service commands, `ErrorPair` from the host's own operations.

#include <cstdint>
#include <optional>
#include <string>

#include "common/json.hpp"

namespace ortavo_app::ipc {

struct CommandError {
  std::string code;
  std::string message;
  bool unsupported = false;
  bool update_required = false;
  std::optional<std::string> reason;
  std::optional<std::int64_t> minimum_bytes;
  std::optional<std::int64_t> retry_after_ms;
};

struct ErrorPair {
  std::string code;
  std::string message;

  friend bool operator==(const ErrorPair&, const ErrorPair&) = default;
};

// Absent optional members are left out, never written as null; the object's
// members come out in ascending byte order of their names.
ortavo::json::Value command_error_to_json(CommandError error);
ortavo::json::Value error_pair_to_json(const ErrorPair& error);

}  // namespace ortavo_app::ipc
