#include <gtest/gtest.h>

#include <cerrno>

#include "common/io_error.hpp"

namespace io = ortavo::io;

namespace {

TEST(IoError, WindowsCodesCarryTheSystemMessageAndTheCode) {
  struct Case {
    std::uint32_t code;
    io::IoKind kind;
    const char* text;
  };
  const Case cases[] = {
      {2, io::IoKind::not_found, "The system cannot find the file specified. (os error 2)"},
      {5, io::IoKind::permission_denied, "Access is denied. (os error 5)"},
      {109, io::IoKind::broken_pipe, "The pipe has been ended. (os error 109)"},
      {231, io::IoKind::resource_busy, "All pipe instances are busy. (os error 231)"},
      {232, io::IoKind::broken_pipe, "The pipe is being closed. (os error 232)"},
      {233, io::IoKind::not_connected, "No process is on the other end of the pipe. (os error 233)"},
  };
  for (const auto& c : cases) {
    const auto e = io::from_windows_code(c.code);
    EXPECT_EQ(e.kind, c.kind) << c.code;
    EXPECT_EQ(e.windows_code, c.code);
    EXPECT_EQ(e.text, c.text);
  }
}

TEST(IoError, ErrnoWithoutAWindowsCode) {
  const auto e = io::from_errno(ENOENT);
  EXPECT_EQ(e.kind, io::IoKind::not_found);
  EXPECT_FALSE(e.windows_code.has_value());
  EXPECT_EQ(e.text, "No such file or directory (os error 2)");
  EXPECT_EQ(io::from_errno(EPIPE).kind, io::IoKind::broken_pipe);
  EXPECT_EQ(io::from_errno(ECONNRESET).kind, io::IoKind::connection_reset);
}

TEST(IoError, KindOnly) {
  const auto e = io::of_kind(io::IoKind::unexpected_eof);
  EXPECT_EQ(e.text, "unexpected end of file");
  EXPECT_FALSE(e.windows_code.has_value());
}

}  // namespace
