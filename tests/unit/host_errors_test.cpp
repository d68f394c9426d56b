#include <gtest/gtest.h>

#include "common/json.hpp"
#include "ipc/command_error.hpp"

namespace {

using ortavo_app::ipc::CommandError;

TEST(CommandErrorRecord, WritesMembersInByteOrderAndLeavesAbsentOnesOut) {
  CommandError timeout;
  timeout.code = "E_TIMEOUT";
  timeout.message = "op.timeout";
  CommandError unknown_op = timeout;
  unknown_op.code = "E_UNKNOWN_OP";
  unknown_op.message = "op.unsupported:x";
  unknown_op.unsupported = true;
  // An empty reason is a value; a negative minimum is kept as given.
  CommandError refused = timeout;
  refused.code = "E_QUOTA";
  refused.message = "op.rejected";
  refused.update_required = true;
  refused.reason = "";
  refused.minimum_bytes = -1;
  refused.retry_after_ms = 2500;

  const std::pair<CommandError, const char*> cases[] = {
      {timeout, R"({"code":"E_TIMEOUT","message":"op.timeout","unsupported":false,"updateRequired":false})"},
      {unknown_op, R"({"code":"E_UNKNOWN_OP","message":"op.unsupported:x","unsupported":true,"updateRequired":false})"},
      {refused, R"({"code":"E_QUOTA","message":"op.rejected","minimumBytes":-1,"reason":"","retryAfterMs":2500,)"
                R"("unsupported":false,"updateRequired":true})"},
  };
  for (const auto& [error, json] : cases) {
    EXPECT_EQ(ortavo::json::write(ortavo_app::ipc::command_error_to_json(error)), json);
  }
}

TEST(ErrorPairRecord, WritesCodeThenMessage) {
  EXPECT_EQ(ortavo::json::write(ortavo_app::ipc::error_pair_to_json({"E_OPEN", "open.failed"})),
            R"({"code":"E_OPEN","message":"open.failed"})");
}

}  // namespace
