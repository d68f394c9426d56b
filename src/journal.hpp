#pragma once
// The host's only log, "ui-journal.log": one CR LF line per notable event, in
// a closed vocabulary (nine kinds, twelve keys, short token values). Host
// modules reach it through structured events with the journal target; the
// interface through `journal_write`, which refuses what the layer would drop.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/filetime.hpp"
#include "common/json.hpp"
#include "ipc/command_error.hpp"
#include "platform/files.hpp"
#include "trace.hpp"

namespace ortavo_app::journal {

inline constexpr std::string_view target = "ortavo::journal";
inline constexpr std::uint64_t size_ceiling = 262144;
inline constexpr std::string_view restart_line = "journal restarted: size ceiling reached";
inline constexpr std::size_t max_value_bytes = 64;

enum class JournalKind { connect_refused, error, service_link, autostart, quit, outbox, settings, event_drop, notify };

enum class JournalKey {
  reason,
  source,
  code,
  message,
  link,
  attempt,
  retry_in_ms,
  op,
  enabled,
  status,
  count,
  tunnel_up
};

std::optional<JournalKind> journal_kind_parse(std::string_view text);
std::string_view journal_kind_name(JournalKind kind);
std::optional<JournalKey> journal_field_key_parse(std::string_view text);
std::string_view journal_field_key_name(JournalKey key);
// 1 to 64 bytes, each an ASCII letter or digit, '-', '.', ':' or '_'.
bool journal_value_allowed(std::string_view value);

struct JournalField {
  JournalKey key;
  std::string value;
};

// The line without its line end: time, kind, then " key=value" per field in list order.
std::string journal_format_line(ortavo::filetime::FileTime time, JournalKind kind,
                                std::span<const JournalField> fields);

class Journal {
 public:
  explicit Journal(std::optional<std::filesystem::path> path,
                   ortavo::platform::files::Files& files = ortavo::platform::files::system_files())
      : path_(std::move(path)), files_(files) {}
  const std::optional<std::filesystem::path>& path() const { return path_; }

 private:
  friend void journal_append(Journal& journal, std::string_view line);
  std::optional<std::filesystem::path> path_;
  ortavo::platform::files::Files& files_;
  std::mutex append_lock_;  // serialises the size check, restart and append of one line
};

// Appends the line and CR LF; restarts the file first when the line would take
// it past the ceiling. Never reports an error.
void journal_append(Journal& journal, std::string_view line);

// Collects one event's kind and accepted fields, in the order recorded.
class JournalVisitor {
 public:
  void record(const trace::Field& field);
  const std::optional<JournalKind>& kind() const { return kind_; }
  const std::vector<JournalField>& fields() const { return fields_; }

 private:
  std::optional<JournalKind> kind_;
  std::vector<JournalField> fields_;
};

void journal_layer_on_event(Journal& journal, const ortavo::filetime::Clock& clock, const trace::Event& event);

class JournalLayer final : public trace::Layer {
 public:
  JournalLayer(std::shared_ptr<Journal> journal, ortavo::filetime::Clock clock = ortavo::filetime::system_now)
      : journal_(std::move(journal)), clock_(std::move(clock)) {}
  void on_event(const trace::Event& event) override { journal_layer_on_event(*journal_, clock_, event); }

 private:
  std::shared_ptr<Journal> journal_;
  ortavo::filetime::Clock clock_;
};

// The command's logic once its arguments are decoded; absent or null "fields"
// arrive as an empty object.
std::expected<void, ipc::ErrorPair> journal_write(Journal& journal, std::string_view event,
                                                  const ortavo::json::Value::object_t& fields,
                                                  const ortavo::filetime::Clock& clock = ortavo::filetime::system_now);

// Emits a journal event of `kind` with the given fields, at INFO level.
void record(JournalKind kind, std::initializer_list<trace::Field> fields);

}  // namespace ortavo_app::journal
