#include "ipc/command_error.hpp"

#include <utility>

namespace ortavo_app::ipc {

ortavo::json::Value command_error_to_json(CommandError error) {
  ortavo::json::Value object = ortavo::json::Value::object();
  object["code"] = std::move(error.code);
  object["message"] = std::move(error.message);
  object["unsupported"] = error.unsupported;
  object["updateRequired"] = error.update_required;
  if (error.reason) object["reason"] = std::move(*error.reason);
  if (error.minimum_bytes) object["minimumBytes"] = *error.minimum_bytes;
  if (error.retry_after_ms) object["retryAfterMs"] = *error.retry_after_ms;
  return object;
}

ortavo::json::Value error_pair_to_json(const ErrorPair& error) {
  return ortavo::json::Value{{"code", error.code}, {"message", error.message}};
}

}  // namespace ortavo_app::ipc
