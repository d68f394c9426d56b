#include "platform/pipe.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ortavo::platform {

namespace {

constexpr std::string_view pipe_prefix = R"(\\.\pipe\)";

}  // namespace

std::string pipe_socket_path(std::string_view pipe_path) {
  if (!pipe_path.starts_with(pipe_prefix)) return std::string(pipe_path);
  const char* dir = std::getenv("ORTAVO_PIPE_DIR");
  std::string path = (dir && *dir) ? dir : "/run/ortavo";
  if (!path.ends_with('/')) path += '/';
  path += pipe_path.substr(pipe_prefix.size());
  return path;
}

io::IoError pipe_io_error(int errno_value) {
  switch (errno_value) {
    // A socket file without a listener is a pipe without instances.
    case ENOENT:
    case ECONNREFUSED: return io::from_windows_code(io::error_file_not_found);
    // A full listen queue: every instance is taken.
    case EAGAIN: return io::from_windows_code(io::error_pipe_busy);
    case EACCES:
    case EPERM: return io::from_windows_code(io::error_access_denied);
    case ECONNRESET: return io::from_windows_code(io::error_broken_pipe);
    case EPIPE: return io::from_windows_code(io::error_no_data);
    case ENOTCONN: return io::from_windows_code(io::error_pipe_not_connected);
    default: return io::from_errno(errno_value);
  }
}

std::expected<int, io::IoError> connect_pipe(const std::string& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof address.sun_path) return std::unexpected(io::from_errno(ENAMETOOLONG));
  std::memcpy(address.sun_path, socket_path.data(), socket_path.size());

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(pipe_io_error(errno));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    ::close(fd);
    return std::unexpected(pipe_io_error(error));
  }
  return fd;
}

std::expected<std::uint32_t, PeerOwnerError> pipe_peer_uid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    auto error = pipe_io_error(errno);
    return std::unexpected(PeerOwnerError{error.windows_code.value_or(static_cast<std::uint32_t>(errno))});
  }
  return static_cast<std::uint32_t>(credentials.uid);
}

bool is_trusted_pipe_owner(std::uint32_t uid) {
  if (uid == 0) return true;
#ifdef ORTAVO_DEV_TRUSTED_UID
  // Development builds only: the developer's own account, fixed at build time.
  if (uid == static_cast<std::uint32_t>(ORTAVO_DEV_TRUSTED_UID)) return true;
#endif
  return false;
}

std::string owner_sid_text(std::uint32_t uid) { return "S-1-22-1-" + std::to_string(uid); }

std::expected<int, io::IoError> duplicate_pipe(int fd) {
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(pipe_io_error(errno));
  return copy;
}

void close_pipe(int fd) {
  if (fd >= 0) ::close(fd);
}

std::expected<std::size_t, io::IoError> write_pipe_some(int fd, std::string_view bytes) {
  for (;;) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return std::unexpected(pipe_io_error(errno));
  }
}

void shutdown_pipe(int fd) {
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

}  // namespace ortavo::platform
