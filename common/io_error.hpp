// An I/O failure as the host reports it. Its text is the system's message:
// for a Windows error code (the pipe maps errno to the codes that callers
// test) the Windows message, then " (os error N)"; for an errno without a
// Windows counterpart the system's message and the errno; for a failure
// without a code, the kind's own description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ortavo::io {

enum class IoKind {
  not_found,
  permission_denied,
  connection_refused,
  connection_reset,
  connection_aborted,
  not_connected,
  broken_pipe,
  already_exists,
  would_block,
  resource_busy,
  invalid_input,
  invalid_data,
  timed_out,
  interrupted,
  unexpected_eof,
  write_zero,  // a write took no byte of a non-empty buffer
  other,
};

struct IoError {
  IoKind kind = IoKind::other;
  std::optional<std::uint32_t> windows_code;  // set when the failure stands for a Windows error
  std::string text;                           // the whole display text
  friend bool operator==(const IoError&, const IoError&) = default;
};

// Windows codes the host meets, by name.
inline constexpr std::uint32_t error_file_not_found = 2;
inline constexpr std::uint32_t error_access_denied = 5;
inline constexpr std::uint32_t error_broken_pipe = 109;
inline constexpr std::uint32_t error_pipe_busy = 231;
inline constexpr std::uint32_t error_no_data = 232;
inline constexpr std::uint32_t error_pipe_not_connected = 233;

// The Windows system message for a code ("The pipe has been ended.").
std::string windows_message(std::uint32_t code);

// "The pipe has been ended. (os error 109)", with the kind Windows gives the code.
IoError from_windows_code(std::uint32_t code);

// "No such file or directory (os error 2)", the kind mapped from errno; no Windows code.
IoError from_errno(int error_number);

// A failure without a code: the text is the kind's description ("unexpected end of file").
IoError of_kind(IoKind kind);
std::string_view kind_text(IoKind kind);

}  // namespace ortavo::io
