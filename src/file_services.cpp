#include "file_services.hpp"

#include <atomic>
#include <mutex>
#include <optional>

#include "common/percent.hpp"
#include "common/text.hpp"
#include "platform/process.hpp"

namespace ortavo_app::file_services {

namespace json = ortavo::json;
namespace dialog = ortavo::platform::file_dialog;
using std::filesystem::path;

namespace {

// The 26 bytes of the zone marker: downloaded from the Internet.
constexpr std::string_view zone_marker = "[ZoneTransfer]\r\nZoneId=3\r\n";
constexpr std::string_view zone_attribute = "Zone.Identifier";

struct PendingAttachment {
  std::mutex mutex;
  std::optional<std::vector<std::uint8_t>> bytes;
};
PendingAttachment& pending() {
  static PendingAttachment slot;
  return slot;
}

std::atomic<std::uint64_t> temporary_counter{0};

// One code point of well-formed UTF-8 at `at`, advancing past it.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
  if (at + length > text.size()) length = text.size() - at;
  char32_t point = length == 1 ? byte : byte & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  at += length;
  return point;
}

bool forbidden_character(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (std::u32string_view(U"\"*/:<>?\\|").find(c) != std::u32string_view::npos) return true;
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool reserved_stem(std::string_view name) {
  std::string stem(ortavo::text::trim_white_space_end(name.substr(0, name.find('.'))));
  for (char& c : stem)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (stem == device) return true;
  if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
  const std::string_view digit = std::string_view(stem).substr(3);
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  return digit == "\u00B9" || digit == "\u00B2" || digit == "\u00B3";
}

std::string last_component(const path& chosen) { return ortavo::text::to_valid_utf8(chosen.filename().string()); }

json::Value file_record(bool chosen, std::string file_name, std::string text) {
  json::Value record = json::Value::object();
  record["chosen"] = chosen;
  record["fileName"] = std::move(file_name);
  record["text"] = std::move(text);
  return record;
}

json::Value nothing_chosen() { return file_record(false, "", ""); }

// Everything goes to a new file beside the target and is moved over it only
// when whole, so a failure never leaves the target half written.
std::expected<void, FileFailure> write_beside(const Files& files, const path& target, std::string_view bytes,
                                              bool mark_downloaded) {
  if (!target.has_parent_path()) return std::unexpected(FileFailure::failed);
  const path temporary =
      target.parent_path() / (".ortavo-download-" + std::to_string(ortavo::platform::process::current_id()) + "-" +
                              std::to_string(temporary_counter.fetch_add(1)) + ".tmp");
  if (auto written = files.disk.write_new(temporary, bytes); !written) {
    if (written.error().kind != ortavo::io::IoKind::already_exists) (void)files.disk.remove(temporary);
    return std::unexpected(FileFailure::failed);
  }
  if (mark_downloaded) {
    // The marker is the only flag a downloaded file carries: a file system that keeps no attributes cannot take
    // it, and the file is not saved there unmarked.
    if (auto marked = files.disk.set_attribute(temporary, zone_attribute, zone_marker); !marked || !*marked) {
      (void)files.disk.remove(temporary);
      return std::unexpected(FileFailure::failed);
    }
  }
  if (!files.disk.move(temporary, target)) {
    (void)files.disk.remove(temporary);
    return std::unexpected(FileFailure::failed);
  }
  return {};
}

}  // namespace

std::string_view file_error_reason(FileFailure failure) {
  switch (failure) {
    case FileFailure::too_large: return "tooLarge";
    case FileFailure::not_text: return "notText";
    case FileFailure::empty: return "empty";
    case FileFailure::failed: break;
  }
  return "failed";
}

dialog::DialogRequest dialog_request(dialog::DialogMode mode, FileDialogKind kind, std::string initial_name) {
  dialog::DialogFilter first;
  switch (kind) {
    case FileDialogKind::text: first = {"Text", {"*.txt", "*.conf", "*.vpn", "*.json", "*.cfg", "*.csv"}}; break;
    case FileDialogKind::ssh_keys: first = {"SSH private keys", {"id_*", "*.pem", "*.key"}}; break;
    case FileDialogKind::attachments:
      first = {"Attachments",
               {"*.png", "*.jpg", "*.jpeg", "*.webp", "*.heic", "*.heif", "*.pdf", "*.zip", "*.rar", "*.7z", "*.mp3",
                "*.ogg", "*.txt", "*.log"}};
      break;
    case FileDialogKind::programs: first = {"Programs", {"*.exe"}}; break;
  }
  // Files here often have no extension, so "All files" matches every name.
  return {mode, std::move(initial_name), {std::move(first), {"All files", {"*"}}}};
}

bool check_file_name(std::string_view name) {
  if (name.empty() || ortavo::text::utf16_length(name) > file_name_units) return false;
  if (name.back() == ' ' || name.back() == '.') return false;
  if (!ortavo::text::is_valid_utf8(name)) return false;
  for (std::size_t at = 0; at < name.size();)
    if (forbidden_character(next_code_point(name, at))) return false;
  return !reserved_stem(name);
}

std::string plain_file_name(std::string_view name) {
  const std::string valid = ortavo::text::to_valid_utf8(name);
  std::string_view last = valid;
  if (const auto cut = last.find_last_of("/\\"); cut != std::string_view::npos) last.remove_prefix(cut + 1);
  std::string plain;
  for (std::size_t at = 0; at < last.size();) {
    const std::size_t start = at;
    const char32_t c = next_code_point(last, at);
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F ||
                         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    if (!control) plain.append(last.substr(start, at - start));
  }
  if (plain == "." || plain == "..") plain.clear();
  return plain;
}

FileResult open_file_as_text(const Files& files, FileDialogKind kind, std::uint64_t limit) {
  auto chosen = files.dialogs.run(dialog_request(dialog::DialogMode::open, kind, ""));
  if (!chosen) return nothing_chosen();
  std::string file_name = last_component(*chosen);
  auto info = files.disk.info(*chosen);
  if (!info) return std::unexpected(FileFailure::failed);
  if (info->size > limit) return std::unexpected(FileFailure::too_large);
  // The file may have grown since: one byte past the limit is enough to tell.
  auto content = files.disk.read_at_most(*chosen, limit);
  if (!content) return std::unexpected(FileFailure::failed);
  if (content->size() > limit) return std::unexpected(FileFailure::too_large);
  if (!ortavo::text::is_valid_utf8(*content)) return std::unexpected(FileFailure::not_text);
  return file_record(true, std::move(file_name), std::move(*content));
}

FileResult save_file(const Files& files, std::string_view suggested_name, std::string_view text) {
  auto chosen = files.dialogs.run(
      dialog_request(dialog::DialogMode::save, FileDialogKind::text, plain_file_name(suggested_name)));
  if (!chosen) return nothing_chosen();
  if (auto written = write_beside(files, *chosen, text, false); !written) return std::unexpected(written.error());
  return file_record(true, last_component(*chosen), "");
}

FileResult save_attachment_file(const Files& files, const std::vector<std::uint8_t>& body,
                                const std::map<std::string, std::string>& headers) {
  std::optional<std::string_view> header;
  for (const auto& [name, value] : headers) {
    std::string lower = name;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower != file_name_header) continue;
    bool visible = true;
    for (unsigned char c : value) visible = visible && (c == '\t' || (c >= 32 && c <= 126));
    if (visible) header = value;
  }
  if (body.empty()) return std::unexpected(FileFailure::empty);
  if (body.size() > attachment_limit) return std::unexpected(FileFailure::too_large);
  if (!header || header->size() > header_limit) return std::unexpected(FileFailure::failed);
  auto decoded = ortavo::percent::decode(*header);
  if (!decoded || !ortavo::text::is_valid_utf8(*decoded) || !check_file_name(*decoded))
    return std::unexpected(FileFailure::failed);

  auto chosen = files.dialogs.run(dialog_request(dialog::DialogMode::save, FileDialogKind::attachments, *decoded));
  if (!chosen) return nothing_chosen();
  const std::string file_name = chosen->filename().string();
  if (!check_file_name(file_name)) return std::unexpected(FileFailure::failed);
  const std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
  if (auto written = write_beside(files, *chosen, bytes, true); !written) return std::unexpected(written.error());
  return file_record(true, file_name, "");
}

FileResult open_attachment(const Files& files) {
  const auto record = [](bool chosen, std::string file_name, std::size_t size) {
    json::Value answer = json::Value::object();
    answer["chosen"] = chosen;
    answer["fileName"] = std::move(file_name);
    answer["size"] = size;
    return answer;
  };
  auto chosen = files.dialogs.run(dialog_request(dialog::DialogMode::open, FileDialogKind::attachments, ""));
  if (!chosen) {
    clear_pending_attachment();
    return record(false, "", 0);
  }
  std::string file_name = last_component(*chosen);
  auto info = files.disk.info(*chosen);
  if (!info) return std::unexpected(FileFailure::failed);
  if (info->size > attachment_limit) {
    clear_pending_attachment();
    return std::unexpected(FileFailure::too_large);
  }
  if (info->size == 0) {
    clear_pending_attachment();
    return std::unexpected(FileFailure::empty);
  }
  auto content = files.disk.read_at_most(*chosen, attachment_limit);
  if (!content) return std::unexpected(FileFailure::failed);
  if (content->size() > attachment_limit) {
    clear_pending_attachment();
    return std::unexpected(FileFailure::too_large);
  }
  const std::size_t size = content->size();
  {
    std::lock_guard guard(pending().mutex);
    pending().bytes.emplace(content->begin(), content->end());
  }
  return record(true, std::move(file_name), size);
}

std::vector<std::uint8_t> take_attachment() {
  std::lock_guard guard(pending().mutex);
  auto bytes = std::exchange(pending().bytes, std::nullopt);
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

void clear_pending_attachment() {
  std::lock_guard guard(pending().mutex);
  pending().bytes.reset();
}

}  // namespace ortavo_app::file_services
