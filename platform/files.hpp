// Files on this machine. Locks are flock locks: they belong to the open file,
// as Windows byte-range locks belong to a handle, so a second lock of the same
// file fails even within one process (fcntl record locks would not). Never
// mix in fcntl locks: closing any descriptor of the file would drop them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/filetime.hpp"
#include "common/io_error.hpp"

namespace ortavo::platform::files {

using io::IoError;
template <class T>
using Result = std::expected<T, IoError>;

// An exclusive lock over a whole file, held while this lives.
class LockFile {
 public:
  explicit LockFile(int descriptor) : descriptor_(descriptor) {}
  LockFile(LockFile&& other) noexcept;
  LockFile& operator=(LockFile&& other) noexcept;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile();

 private:
  int descriptor_;
};

struct FileInfo {
  std::uint64_t size = 0;
  std::optional<filetime::FileTime> last_write;  // absent before 1601, which FILETIME cannot hold
  friend bool operator==(const FileInfo&, const FileInfo&) = default;
};

// The whole file.
Result<std::string> read_file(const std::filesystem::path&);
// Creates or truncates, writes every byte (interrupted writes resumed).
Result<void> write_file(const std::filesystem::path&, std::string_view bytes);
// Creates when missing and appends every byte at the end.
Result<void> append_file(const std::filesystem::path&, std::string_view bytes);
// Replaces `path` whole: writes "<path>.tmp" in the same folder, flushes it to
// stable storage, renames it over `path` and flushes the folder, so a crash
// leaves the old or the new content, never a mix. A failed write leaves the
// temporary file; a failed rename removes it. The parent folder must exist.
Result<void> write_atomic(const std::filesystem::path&, std::string_view bytes);
// The folder with every missing parent; an existing folder is success.
Result<void> create_folders(const std::filesystem::path&);
// A missing file is a not_found error.
Result<void> remove_file(const std::filesystem::path&);
// Opens (creating when missing, never truncating) and locks the whole file
// exclusively without waiting; a lock held elsewhere is a would_block error.
Result<LockFile> lock_exclusive(const std::filesystem::path&);
// The same, but waits for a holder to let go.
Result<LockFile> lock_exclusive_waiting(const std::filesystem::path&);
Result<FileInfo> file_info(const std::filesystem::path&);
// The same in one call, only for a regular file (links followed): anything
// else is an invalid_input error.
Result<FileInfo> regular_file_info(const std::filesystem::path&);
// At most limit + 1 bytes, so a caller sees that a file grew past its limit
// without reading the rest.
Result<std::string> read_file_at_most(const std::filesystem::path&, std::uint64_t limit);
// Creates the file only when it does not exist, writes every byte and
// flushes them to stable storage.
Result<void> write_new_file_synced(const std::filesystem::path&, std::string_view bytes);
// Renames `from` over `to` (same folder), replacing it whole, and flushes the folder.
Result<void> move_over(const std::filesystem::path& from, const std::filesystem::path& to);
// An extended attribute in the user namespace ("user.<name>"); a file system
// that keeps none answers false.
Result<bool> set_user_attribute(const std::filesystem::path&, std::string_view name, std::string_view bytes);

// Seconds and nanoseconds since 1970 as FILETIME ticks; nothing before 1601.
std::optional<filetime::FileTime> filetime_from_unix(std::int64_t seconds, std::int64_t nanoseconds);

enum class Operation { read, write, append, write_atomic, create_folders, remove, lock, info };

// The file operations as one replaceable service, for code whose tests must
// see a failing disk (running as root, permissions alone cannot make one).
class Files {
 public:
  virtual ~Files() = default;
  virtual Result<std::string> read(const std::filesystem::path& path) { return read_file(path); }
  virtual Result<void> write(const std::filesystem::path& path, std::string_view bytes) {
    return write_file(path, bytes);
  }
  virtual Result<void> append(const std::filesystem::path& path, std::string_view bytes) {
    return append_file(path, bytes);
  }
  virtual Result<void> replace(const std::filesystem::path& path, std::string_view bytes) {
    return write_atomic(path, bytes);
  }
  virtual Result<void> make_folders(const std::filesystem::path& path) { return create_folders(path); }
  virtual Result<void> remove(const std::filesystem::path& path) { return remove_file(path); }
  virtual Result<LockFile> lock(const std::filesystem::path& path) { return lock_exclusive(path); }
  virtual Result<FileInfo> info(const std::filesystem::path& path) { return file_info(path); }
  virtual Result<std::string> read_at_most(const std::filesystem::path& path, std::uint64_t limit) {
    return read_file_at_most(path, limit);
  }
  virtual Result<void> write_new(const std::filesystem::path& path, std::string_view bytes) {
    return write_new_file_synced(path, bytes);
  }
  virtual Result<void> move(const std::filesystem::path& from, const std::filesystem::path& to) {
    return move_over(from, to);
  }
  virtual Result<bool> set_attribute(const std::filesystem::path& path, std::string_view name, std::string_view bytes) {
    return set_user_attribute(path, name, bytes);
  }
};

// The machine's files.
Files& system_files();

// The machine's files, with failures on demand: a failure set for an
// operation answers every call of it (or the next `times` calls) with the
// error instead, and touches nothing on disk.
class FailingFiles : public Files {
 public:
  void fail(Operation op, IoError error, int times = -1);
  void heal(Operation op);
  // The operations called so far, failed ones included.
  const std::vector<Operation>& calls() const { return calls_; }

  Result<std::string> read(const std::filesystem::path&) override;
  Result<void> write(const std::filesystem::path&, std::string_view) override;
  Result<void> append(const std::filesystem::path&, std::string_view) override;
  Result<void> replace(const std::filesystem::path&, std::string_view) override;
  Result<void> make_folders(const std::filesystem::path&) override;
  Result<void> remove(const std::filesystem::path&) override;
  Result<LockFile> lock(const std::filesystem::path&) override;
  Result<FileInfo> info(const std::filesystem::path&) override;

 private:
  struct Failure {
    IoError error;
    int remaining;  // negative: every call
  };
  std::optional<IoError> take(Operation op);
  template <class T, class Call>
  Result<T> run(Operation op, Call call) {
    if (auto failure = take(op)) return std::unexpected(std::move(*failure));
    return call();
  }

  std::map<Operation, Failure> failures_;
  std::vector<Operation> calls_;
};

}  // namespace ortavo::platform::files
