#pragma once
// The legacy support outbox: "support-outbox.json", written by earlier
// versions of the interface and only ever read and deleted here, so the
// interface can take its usable rows over once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace ortavo_app::outbox {

inline constexpr std::string_view file_name = "support-outbox.json";

struct Outbox {
  std::optional<std::filesystem::path> path;  // none without an application data folder
};

// One usable row, as `outbox_take` answers it.
struct OutboxRecord {
  std::string client_msg_id;
  std::string thread_id;
  std::string op;
  std::optional<std::string> subject;
  std::string body;
  std::vector<std::string> attachment_ids;
  std::string status;
  std::int64_t created_at = 0;  // never negative
  std::int64_t attempts = 0;    // never negative
  std::optional<std::string> failure_code;
  std::optional<std::int64_t> retry_at;  // never negative
  std::optional<std::int64_t> seq;       // never negative
  friend bool operator==(const OutboxRecord&, const OutboxRecord&) = default;
};

// The record's 15 members in their defined order, from "clientMsgId" to
// "replyToSeq"; "commandName", "commandArgs" and "replyToSeq" are always null.
std::string outbox_record_to_json_text(const OutboxRecord& record);
std::string outbox_records_to_json_text(const std::vector<OutboxRecord>& records);

// The file's rows as normalised outbox records, in file order; one malformed
// row spoils the whole file.
std::optional<std::vector<OutboxRecord>> outbox_rows_parse(std::string_view text);
// The record of one row, or nothing when the row is dropped.
std::optional<OutboxRecord> outbox_row_normalise(const ortavo::json::Value& row);
bool all_canonical_uuids(const std::vector<std::string>& texts);

// The commands' logic: take journals the number of records it answers.
std::vector<OutboxRecord> outbox_take(const Outbox& outbox);
void outbox_migrated(const Outbox& outbox);

}  // namespace ortavo_app::outbox
