#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

namespace ortavo::platform::files {
namespace {

std::unexpected<IoError> last_error() { return std::unexpected(io::from_errno(errno)); }

// Closes on every path out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  // close() reports delayed write errors; a failed close is a failed write.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> write_with_flags(const std::filesystem::path& path, std::string_view bytes, int flags, bool sync) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666));
  if (fd.get() < 0) return last_error();
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  if (sync && ::fsync(fd.get()) != 0) return last_error();
  if (!fd.close()) return last_error();
  return {};
}

void sync_folder(const std::filesystem::path& folder) {
  // Makes the rename itself durable; a folder that cannot be opened leaves
  // the rename done but maybe not yet on disk, which is no error to the caller.
  Descriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

LockFile::LockFile(LockFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

LockFile::~LockFile() {
  if (descriptor_ >= 0) ::close(descriptor_);  // releases the flock
}

Result<std::string> read_file(const std::filesystem::path& path) {
  return read_file_at_most(path, std::numeric_limits<std::uint64_t>::max() - 1);
}

Result<void> write_file(const std::filesystem::path& path, std::string_view bytes) {
  return write_with_flags(path, bytes, O_TRUNC, false);
}

Result<void> append_file(const std::filesystem::path& path, std::string_view bytes) {
  return write_with_flags(path, bytes, O_APPEND, false);
}

Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  if (auto written = write_with_flags(temporary, bytes, O_TRUNC, true); !written) return written;
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    auto failure = last_error();
    ::unlink(temporary.c_str());
    return failure;
  }
  sync_folder(path.parent_path());
  return {};
}

Result<void> create_folders(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected(io::from_errno(ec.value()));
  return {};
}

Result<void> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return last_error();
  return {};
}

namespace {

Result<LockFile> lock_with(const std::filesystem::path& path, int operation) {
  Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) return last_error();
  while (::flock(fd.get(), operation) != 0) {
    if (errno != EINTR) return last_error();
  }
  return LockFile(fd.release());
}

}  // namespace

Result<LockFile> lock_exclusive(const std::filesystem::path& path) { return lock_with(path, LOCK_EX | LOCK_NB); }

Result<LockFile> lock_exclusive_waiting(const std::filesystem::path& path) { return lock_with(path, LOCK_EX); }

std::optional<filetime::FileTime> filetime_from_unix(std::int64_t seconds, std::int64_t nanoseconds) {
  constexpr std::int64_t ticks_per_second = 10'000'000;
  constexpr auto epoch = static_cast<std::int64_t>(filetime::unix_epoch_ticks);
  // Seconds before 1601 or beyond what 64-bit ticks hold cannot be written.
  constexpr std::int64_t earliest = -epoch / ticks_per_second;
  constexpr std::int64_t latest = (INT64_MAX - epoch) / ticks_per_second - 1;
  if (seconds < earliest || seconds > latest) return std::nullopt;
  const std::int64_t ticks = epoch + seconds * ticks_per_second + nanoseconds / 100;
  if (ticks < 0) return std::nullopt;
  return filetime::FileTime::from_ticks(static_cast<std::uint64_t>(ticks));
}

Result<FileInfo> file_info(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return last_error();
  return FileInfo{static_cast<std::uint64_t>(st.st_size), filetime_from_unix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec)};
}

Result<FileInfo> regular_file_info(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return last_error();
  if (!S_ISREG(st.st_mode)) return std::unexpected(io::of_kind(io::IoKind::invalid_input));
  return FileInfo{static_cast<std::uint64_t>(st.st_size), filetime_from_unix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec)};
}

Result<std::string> read_file_at_most(const std::filesystem::path& path, std::uint64_t limit) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return last_error();
  std::string bytes;
  const std::uint64_t wanted = limit + 1;
  char buffer[65536];
  while (bytes.size() < wanted) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, wanted - bytes.size()));
    const ssize_t n = ::read(fd.get(), buffer, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

Result<void> write_new_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  return write_with_flags(path, bytes, O_EXCL, true);
}

Result<void> move_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  sync_folder(to.parent_path());
  return {};
}

Result<bool> set_user_attribute(const std::filesystem::path& path, std::string_view name, std::string_view bytes) {
  const std::string key = "user." + std::string(name);
  if (::setxattr(path.c_str(), key.c_str(), bytes.data(), bytes.size(), 0) == 0) return true;
  if (errno == ENOTSUP) return false;
  return last_error();
}

Files& system_files() {
  static Files files;
  return files;
}

void FailingFiles::fail(Operation op, IoError error, int times) { failures_[op] = {std::move(error), times}; }

void FailingFiles::heal(Operation op) { failures_.erase(op); }

std::optional<IoError> FailingFiles::take(Operation op) {
  calls_.push_back(op);
  auto it = failures_.find(op);
  if (it == failures_.end()) return std::nullopt;
  IoError error = it->second.error;
  if (it->second.remaining > 0 && --it->second.remaining == 0) failures_.erase(it);
  return error;
}

Result<std::string> FailingFiles::read(const std::filesystem::path& p) {
  return run<std::string>(Operation::read, [&] { return Files::read(p); });
}
Result<void> FailingFiles::write(const std::filesystem::path& p, std::string_view b) {
  return run<void>(Operation::write, [&] { return Files::write(p, b); });
}
Result<void> FailingFiles::append(const std::filesystem::path& p, std::string_view b) {
  return run<void>(Operation::append, [&] { return Files::append(p, b); });
}
Result<void> FailingFiles::replace(const std::filesystem::path& p, std::string_view b) {
  return run<void>(Operation::write_atomic, [&] { return Files::replace(p, b); });
}
Result<void> FailingFiles::make_folders(const std::filesystem::path& p) {
  return run<void>(Operation::create_folders, [&] { return Files::make_folders(p); });
}
Result<void> FailingFiles::remove(const std::filesystem::path& p) {
  return run<void>(Operation::remove, [&] { return Files::remove(p); });
}
Result<LockFile> FailingFiles::lock(const std::filesystem::path& p) {
  return run<LockFile>(Operation::lock, [&] { return Files::lock(p); });
}
Result<FileInfo> FailingFiles::info(const std::filesystem::path& p) {
  return run<FileInfo>(Operation::info, [&] { return Files::info(p); });
}

}  // namespace ortavo::platform::files
