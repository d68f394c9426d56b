#pragma once
// User files through the host only: the Open and Save dialogs with their
// filter kinds, text and key files read within a limit, texts and received
// attachments saved, and the one pending attachment the interface fetches.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "platform/file_dialog.hpp"
#include "platform/files.hpp"

namespace ortavo_app::file_services {

enum class FileDialogKind { text, ssh_keys, attachments, programs };
enum class FileFailure { too_large = 0, not_text = 1, empty = 2, failed = 3 };
std::string_view file_error_reason(FileFailure failure);

inline constexpr std::uint64_t text_limit = 4194304;
inline constexpr std::uint64_t key_limit = 65536;
inline constexpr std::uint64_t attachment_limit = 10485760;
inline constexpr std::size_t header_limit = 2048;
inline constexpr std::size_t file_name_units = 120;
inline constexpr std::string_view file_name_header = "x-ortavo-file-name";

ortavo::platform::file_dialog::DialogRequest dialog_request(ortavo::platform::file_dialog::DialogMode mode,
                                                            FileDialogKind kind, std::string initial_name);

// Whether the name is a file name that every desktop keeps as it is.
bool check_file_name(std::string_view name);
// The last component of a name, without control or direction characters;
// "." and ".." become nothing.
std::string plain_file_name(std::string_view name);

struct Files {
  ortavo::platform::file_dialog::FileDialogs& dialogs;
  ortavo::platform::files::Files& disk;
};

using FileResult = std::expected<ortavo::json::Value, FileFailure>;

FileResult open_file_as_text(const Files& files, FileDialogKind kind, std::uint64_t limit);
FileResult save_file(const Files& files, std::string_view suggested_name, std::string_view text);
FileResult save_attachment_file(const Files& files, const std::vector<std::uint8_t>& body,
                                const std::map<std::string, std::string>& headers);
FileResult open_attachment(const Files& files);
std::vector<std::uint8_t> take_attachment();
void clear_pending_attachment();

}  // namespace ortavo_app::file_services
