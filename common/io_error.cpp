#include "common/io_error.hpp"

#include <cerrno>
#include <cstring>

namespace ortavo::io {

std::string windows_message(std::uint32_t code) {
  switch (code) {
    case error_file_not_found: return "The system cannot find the file specified.";
    case 3: return "The system cannot find the path specified.";
    case error_access_denied: return "Access is denied.";
    case 32: return "The process cannot access the file because it is being used by another process.";
    case 33: return "The process cannot access the file because another process has locked a portion of the file.";
    case 87: return "The parameter is incorrect.";
    case error_broken_pipe: return "The pipe has been ended.";
    case 112: return "There is not enough space on the disk.";
    case error_pipe_busy: return "All pipe instances are busy.";
    case error_no_data: return "The pipe is being closed.";
    case error_pipe_not_connected: return "No process is on the other end of the pipe.";
    case 1460: return "This operation returned because the timeout period expired.";
    default: return "Unknown error " + std::to_string(code) + ".";
  }
}

IoError from_windows_code(std::uint32_t code) {
  IoKind kind = IoKind::other;
  switch (code) {
    case error_file_not_found:
    case 3: kind = IoKind::not_found; break;
    case error_access_denied: kind = IoKind::permission_denied; break;
    case 32:
    case 33:
    case error_pipe_busy: kind = IoKind::resource_busy; break;
    case 87: kind = IoKind::invalid_input; break;
    case error_broken_pipe:
    case error_no_data: kind = IoKind::broken_pipe; break;
    case error_pipe_not_connected: kind = IoKind::not_connected; break;
    case 1460: kind = IoKind::timed_out; break;
    default: break;
  }
  return {kind, code, windows_message(code) + " (os error " + std::to_string(code) + ")"};
}

IoError from_errno(int error_number) {
  IoKind kind = IoKind::other;
  switch (error_number) {
    case ENOENT: kind = IoKind::not_found; break;
    case EACCES:
    case EPERM: kind = IoKind::permission_denied; break;
    case ECONNREFUSED: kind = IoKind::connection_refused; break;
    case ECONNRESET: kind = IoKind::connection_reset; break;
    case ECONNABORTED: kind = IoKind::connection_aborted; break;
    case ENOTCONN: kind = IoKind::not_connected; break;
    case EPIPE: kind = IoKind::broken_pipe; break;
    case EEXIST: kind = IoKind::already_exists; break;
    case EAGAIN: kind = IoKind::would_block; break;
    case EBUSY: kind = IoKind::resource_busy; break;
    case EINVAL: kind = IoKind::invalid_input; break;
    case ETIMEDOUT: kind = IoKind::timed_out; break;
    case EINTR: kind = IoKind::interrupted; break;
    default: break;
  }
  char buffer[256];
  // The GNU strerror_r returns the message, which may or may not be in the buffer.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return {kind, std::nullopt, std::string(message) + " (os error " + std::to_string(error_number) + ")"};
}

std::string_view kind_text(IoKind kind) {
  switch (kind) {
    case IoKind::not_found: return "entity not found";
    case IoKind::permission_denied: return "permission denied";
    case IoKind::connection_refused: return "connection refused";
    case IoKind::connection_reset: return "connection reset";
    case IoKind::connection_aborted: return "connection aborted";
    case IoKind::not_connected: return "not connected";
    case IoKind::broken_pipe: return "broken pipe";
    case IoKind::already_exists: return "entity already exists";
    case IoKind::would_block: return "operation would block";
    case IoKind::resource_busy: return "resource busy";
    case IoKind::invalid_input: return "invalid input parameter";
    case IoKind::invalid_data: return "invalid data";
    case IoKind::timed_out: return "timed out";
    case IoKind::interrupted: return "operation interrupted";
    case IoKind::unexpected_eof: return "unexpected end of file";
    case IoKind::write_zero: return "write zero";
    case IoKind::other: break;
  }
  return "other error";
}

IoError of_kind(IoKind kind) { return {kind, std::nullopt, std::string(kind_text(kind))}; }

}  // namespace ortavo::io
