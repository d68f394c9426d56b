#include "platform/file_steps.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files.hpp"

namespace ortavo::platform::file_steps {

namespace {

std::unexpected<io::IoError> last_error() { return std::unexpected(io::from_errno(errno)); }

}  // namespace

WriteHandle::WriteHandle(WriteHandle&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

WriteHandle& WriteHandle::operator=(WriteHandle&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

WriteHandle::~WriteHandle() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Result<void> FileSteps::create_folders(const std::filesystem::path& folder) { return files::create_folders(folder); }

Result<WriteHandle> FileSteps::open_temporary(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return last_error();
  return WriteHandle(fd);
}

Result<void> FileSteps::write(WriteHandle& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(file.descriptor(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> FileSteps::flush(WriteHandle& file) {
  if (::fsync(file.descriptor()) != 0) return last_error();
  return {};
}

Result<void> FileSteps::move_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  // Write-through: the rename reaches the disk before the move is reported done.
  const auto folder = to.parent_path();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  const bool synced = ::fsync(fd) == 0;
  const int saved = errno;
  ::close(fd);
  if (!synced) return std::unexpected(io::from_errno(saved));
  return {};
}

Result<void> FileSteps::remove(const std::filesystem::path& path) { return files::remove_file(path); }

Result<Entry> FileSteps::examine(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return last_error();
  Entry entry;
  entry.size = static_cast<std::uint64_t>(info.st_size);
  if (S_ISREG(info.st_mode))
    entry.kind = EntryKind::regular;
  else if (S_ISDIR(info.st_mode))
    entry.kind = EntryKind::directory;
  else if (S_ISLNK(info.st_mode))
    entry.kind = EntryKind::link;
  else
    entry.kind = EntryKind::other;
  return entry;
}

Result<std::string> FileSteps::read(const std::filesystem::path& path) { return files::read_file(path); }

FileSteps& system_file_steps() {
  static FileSteps steps;
  return steps;
}

void FaultyFileSteps::fail(Step step, io::IoError error, int times) {
  failures_[step] = Failure{std::move(error), times};
}

std::optional<io::IoError> FaultyFileSteps::take(Step step) {
  auto it = failures_.find(step);
  if (it == failures_.end() || it->second.remaining == 0) return std::nullopt;
  if (it->second.remaining > 0) --it->second.remaining;
  return it->second.error;
}

Result<void> FaultyFileSteps::create_folders(const std::filesystem::path& folder) {
  if (auto e = take(Step::create_folder)) return std::unexpected(*e);
  return changed(FileSteps::create_folders(folder));
}

Result<WriteHandle> FaultyFileSteps::open_temporary(const std::filesystem::path& path) {
  if (auto e = take(Step::open_temporary)) return std::unexpected(*e);
  return changed(FileSteps::open_temporary(path));
}

Result<void> FaultyFileSteps::write(WriteHandle& file, std::string_view bytes) {
  if (auto e = take(Step::write)) return std::unexpected(*e);
  return changed(FileSteps::write(file, bytes));
}

Result<void> FaultyFileSteps::flush(WriteHandle& file) {
  if (auto e = take(Step::flush)) return std::unexpected(*e);
  return changed(FileSteps::flush(file));
}

Result<void> FaultyFileSteps::move_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (auto e = take(Step::move)) return std::unexpected(*e);
  return changed(FileSteps::move_replace(from, to));
}

Result<void> FaultyFileSteps::remove(const std::filesystem::path& path) {
  if (auto e = take(Step::remove)) return std::unexpected(*e);
  return changed(FileSteps::remove(path));
}

Result<Entry> FaultyFileSteps::examine(const std::filesystem::path& path) {
  if (auto e = take(Step::examine)) return std::unexpected(*e);
  return FileSteps::examine(path);
}

Result<std::string> FaultyFileSteps::read(const std::filesystem::path& path) {
  if (auto e = take(Step::read)) return std::unexpected(*e);
  return FileSteps::read(path);
}

}  // namespace ortavo::platform::file_steps
