#include "outbox.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include "common/text.hpp"
#include "common/uuid.hpp"
#include "journal.hpp"
#include "platform/files.hpp"

namespace ortavo_app::outbox {

namespace json = ortavo::json;

namespace {

constexpr std::array<std::string_view, 12> row_members{"clientMsgId", "threadId",      "op",      "subject",
                                                       "body",        "attachmentIds", "status",  "createdAt",
                                                       "attempts",    "failureCode",   "retryAt", "seq"};
constexpr std::size_t max_body_units = 16000;
constexpr std::size_t max_attachments = 5;

struct Row {
  std::optional<std::string> client_msg_id, thread_id, op, subject, body, status, failure_code;
  std::optional<std::vector<std::string>> attachment_ids;
  std::int64_t created_at = 0, attempts = 0;
  std::optional<std::int64_t> retry_at, seq;
};

std::optional<std::int64_t> as_int64(const json::Value& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return std::int64_t(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

bool read_text(const json::Value& value, std::optional<std::string>& into) {
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  into = value.get<std::string>();
  return true;
}

// "createdAt" and "attempts" must be integers when present; every other member may be null.
bool read_member(std::string_view name, const json::Value& value, Row& row) {
  if (name == "clientMsgId") return read_text(value, row.client_msg_id);
  if (name == "threadId") return read_text(value, row.thread_id);
  if (name == "op") return read_text(value, row.op);
  if (name == "subject") return read_text(value, row.subject);
  if (name == "body") return read_text(value, row.body);
  if (name == "status") return read_text(value, row.status);
  if (name == "failureCode") return read_text(value, row.failure_code);
  if (name == "attachmentIds") {
    if (value.is_null()) return true;
    if (!value.is_array()) return false;
    std::vector<std::string> ids;
    for (const auto& id : value) {
      if (!id.is_string()) return false;
      ids.push_back(id.get<std::string>());
    }
    row.attachment_ids = std::move(ids);
    return true;
  }
  auto integer = as_int64(value);
  if (name == "createdAt" || name == "attempts") {
    if (!integer) return false;
    (name == "createdAt" ? row.created_at : row.attempts) = *integer;
    return true;
  }
  if (value.is_null()) return true;
  if (!integer) return false;
  (name == "retryAt" ? row.retry_at : row.seq) = *integer;
  return true;
}

std::optional<Row> read_row(const json::Value& value) {
  Row row;
  if (value.is_object()) {
    for (std::string_view name : row_members)
      if (auto found = value.find(std::string(name)); found != value.end() && !read_member(name, *found, row))
        return std::nullopt;
    return row;
  }
  if (value.is_array() && value.size() == row_members.size()) {
    for (std::size_t i = 0; i < row_members.size(); ++i)
      if (!read_member(row_members[i], value[i], row)) return std::nullopt;
    return row;
  }
  return std::nullopt;
}

json::Value optional_value(const auto& value) { return value ? json::Value(*value) : json::Value(); }

}  // namespace

bool all_canonical_uuids(const std::vector<std::string>& texts) {
  for (const auto& text : texts)
    if (!ortavo::uuid::is_canonical(text)) return false;
  return true;
}

std::optional<OutboxRecord> outbox_row_normalise(const json::Value& value) {
  auto row = read_row(value);
  if (!row) return std::nullopt;
  if (!row->client_msg_id || !ortavo::uuid::is_canonical(*row->client_msg_id)) return std::nullopt;
  if (!row->thread_id || !ortavo::uuid::is_canonical(*row->thread_id)) return std::nullopt;
  if (!row->body || ortavo::text::utf16_length(*row->body) > max_body_units) return std::nullopt;
  if (!row->op || (*row->op != "send" && *row->op != "thread.create")) return std::nullopt;
  if (!row->status || (*row->status != "queued" && *row->status != "sending" && *row->status != "failed" &&
                       *row->status != "delivered"))
    return std::nullopt;
  std::vector<std::string> ids = row->attachment_ids.value_or(std::vector<std::string>{});
  if (ids.size() > max_attachments || !all_canonical_uuids(ids)) return std::nullopt;

  const auto not_negative = [](std::optional<std::int64_t> number) {
    return number && *number >= 0 ? number : std::nullopt;
  };
  return OutboxRecord{.client_msg_id = std::move(*row->client_msg_id),
                      .thread_id = std::move(*row->thread_id),
                      .op = std::move(*row->op),
                      .subject = std::move(row->subject),
                      .body = std::move(*row->body),
                      .attachment_ids = std::move(ids),
                      .status = std::move(*row->status),
                      .created_at = row->created_at > 0 ? row->created_at : 0,
                      .attempts = row->attempts > 0 ? row->attempts : 0,
                      .failure_code = std::move(row->failure_code),
                      .retry_at = not_negative(row->retry_at),
                      .seq = not_negative(row->seq)};
}

std::string outbox_record_to_json_text(const OutboxRecord& record) {
  return json::RecordWriter()
      .field("clientMsgId", record.client_msg_id)
      .field("threadId", record.thread_id)
      .field("op", record.op)
      .field("subject", optional_value(record.subject))
      .field("body", record.body)
      .field("attachmentIds", record.attachment_ids)
      .field("commandName", nullptr)
      .field("commandArgs", nullptr)
      .field("status", record.status)
      .field("createdAt", record.created_at)
      .field("attempts", record.attempts)
      .field("failureCode", optional_value(record.failure_code))
      .field("retryAt", optional_value(record.retry_at))
      .field("seq", optional_value(record.seq))
      .field("replyToSeq", nullptr)
      .finish();
}

std::string outbox_records_to_json_text(const std::vector<OutboxRecord>& records) {
  std::vector<std::string> texts;
  texts.reserve(records.size());
  for (const auto& record : records) texts.push_back(outbox_record_to_json_text(record));
  return json::array_of_texts(texts);
}

std::optional<std::vector<OutboxRecord>> outbox_rows_parse(std::string_view text) {
  auto document = json::parse(text);
  if (!document || !document->duplicates.empty()) return std::nullopt;
  const json::Value& value = document->value;
  const json::Value* version = nullptr;
  const json::Value* messages = nullptr;
  if (value.is_object()) {
    if (auto found = value.find("version"); found != value.end()) version = &*found;
    if (auto found = value.find("messages"); found != value.end()) messages = &*found;
  } else if (value.is_array() && value.size() == 2) {
    version = &value[0];
    messages = &value[1];
  } else {
    return std::nullopt;
  }
  if (version && !(version->is_number_unsigned() && version->get<std::uint64_t>() <= 0xFFFFFFFFu)) return std::nullopt;
  std::vector<OutboxRecord> records;
  if (messages == nullptr || messages->is_null()) return records;
  if (!messages->is_array()) return std::nullopt;
  for (const auto& row : *messages) {
    if (!read_row(row)) return std::nullopt;
    if (auto record = outbox_row_normalise(row)) records.push_back(std::move(*record));
  }
  return records;
}

std::vector<OutboxRecord> outbox_take(const Outbox& outbox) {
  if (!outbox.path) return {};
  auto text = ortavo::platform::files::read_file(*outbox.path);
  if (!text) return {};
  std::vector<OutboxRecord> records = outbox_rows_parse(*text).value_or(std::vector<OutboxRecord>{});
  journal::record(journal::JournalKind::outbox, {{"count", static_cast<std::int64_t>(records.size())}});
  return records;
}

void outbox_migrated(const Outbox& outbox) {
  if (outbox.path) (void)ortavo::platform::files::remove_file(*outbox.path);
}

}  // namespace ortavo_app::outbox
