// The engine's control pipe on this machine.
//
// The engine listens on `\\.\pipe\<name>`; here that is the Unix stream
// socket `<dir>/<name>`, with `<dir>` taken from ORTAVO_PIPE_DIR when it is set
// and not empty, else "/run/ortavo". The owner check that stands for "the pipe
// is owned by LocalSystem" reads the peer's credentials: root is trusted, and
// a development build may also trust one uid fixed when it was built.
//
// System errors leave this layer as IoError values whose Windows code is the
// one the client's rules speak of: 2 (nothing listens), 231 (every instance
// busy), 5 (access denied), 109 (broken pipe), 232 (the pipe is being closed),
// 233 (not connected).
#pragma once

#include "common/io_error.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ortavo::platform {

// `\\.\pipe\<name>` becomes `<dir>/<name>`; any other text is taken as the
// socket's path itself (tests point the client at a socket of their own).
std::string pipe_socket_path(std::string_view pipe_path);

// Connects to the socket without waiting: a full listen queue is reported as
// busy (231) rather than blocking. The descriptor is non-blocking and
// close-on-exec; the caller owns it.
std::expected<int, io::IoError> connect_pipe(const std::string& socket_path);

// The uid of the process at the other end of a connected socket.
struct PeerOwnerError {
  std::uint32_t status;  // the Windows-style status of the failed query
};
std::expected<std::uint32_t, PeerOwnerError> pipe_peer_uid(int fd);

// Whether a peer of this uid stands for LocalSystem: root, and in a
// development build the uid given by ORTAVO_DEV_TRUSTED_UID at build time.
bool is_trusted_pipe_owner(std::uint32_t uid);

// The owner's identity as a SID string, in the form Unix accounts are given
// on Windows networks (S-1-22-1-<uid>).
std::string owner_sid_text(std::uint32_t uid);

// A second descriptor of the same socket, close-on-exec.
std::expected<int, io::IoError> duplicate_pipe(int fd);
void close_pipe(int fd);

// Writes what the socket takes now, without waiting: the count written, 0
// when its buffer is full. A peer that is gone is an error, never a signal.
std::expected<std::size_t, io::IoError> write_pipe_some(int fd, std::string_view bytes);

// Shuts the socket down in both directions: pending reads on every
// descriptor of it see the end of the stream. Safe from any thread.
void shutdown_pipe(int fd);

// An errno value as an IoError with the Windows code this layer maps it to.
io::IoError pipe_io_error(int errno_value);

}  // namespace ortavo::platform
