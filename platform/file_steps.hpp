// A file replaced step by step, each step its own call: create the folder,
// open the temporary file, write, flush, move it over the target (the move
// made durable: MoveFileExW with MOVEFILE_WRITE_THROUGH), and beside them
// delete, examine (without following a link) and read. Code whose every step
// can fail, or be the last before a crash, uses this service; tests replace it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "common/io_error.hpp"

namespace ortavo::platform::file_steps {

template <class T>
using Result = std::expected<T, io::IoError>;

enum class Step { create_folder, open_temporary, write, flush, move, remove, examine, read };

enum class EntryKind { regular, directory, link, other };

struct Entry {
  EntryKind kind = EntryKind::regular;
  std::uint64_t size = 0;
};

// An open file for writing; closed when it goes.
class WriteHandle {
 public:
  explicit WriteHandle(int descriptor = -1) : descriptor_(descriptor) {}
  WriteHandle(WriteHandle&& other) noexcept;
  WriteHandle& operator=(WriteHandle&& other) noexcept;
  WriteHandle(const WriteHandle&) = delete;
  WriteHandle& operator=(const WriteHandle&) = delete;
  ~WriteHandle();
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

class FileSteps {
 public:
  virtual ~FileSteps() = default;
  // The folder with every missing parent; an existing one is success.
  virtual Result<void> create_folders(const std::filesystem::path& folder);
  // Created, or truncated when it exists.
  virtual Result<WriteHandle> open_temporary(const std::filesystem::path& path);
  virtual Result<void> write(WriteHandle& file, std::string_view bytes);
  virtual Result<void> flush(WriteHandle& file);
  // Replaces `to` with `from` and makes the change durable before answering.
  virtual Result<void> move_replace(const std::filesystem::path& from, const std::filesystem::path& to);
  // A missing file is a not_found error.
  virtual Result<void> remove(const std::filesystem::path& path);
  // The entry itself, a link not followed; a missing one is a not_found error.
  virtual Result<Entry> examine(const std::filesystem::path& path);
  virtual Result<std::string> read(const std::filesystem::path& path);
};

FileSteps& system_file_steps();

// The machine's steps with failures on demand: a failure set for a step
// answers its next `times` calls (every call when negative) with the error and
// touches nothing. `after_change` runs after each create, write, flush, move
// and delete that went through.
class FaultyFileSteps : public FileSteps {
 public:
  void fail(Step step, io::IoError error, int times = -1);
  void heal() { failures_.clear(); }
  std::function<void()> after_change;

  Result<void> create_folders(const std::filesystem::path& folder) override;
  Result<WriteHandle> open_temporary(const std::filesystem::path& path) override;
  Result<void> write(WriteHandle& file, std::string_view bytes) override;
  Result<void> flush(WriteHandle& file) override;
  Result<void> move_replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Result<void> remove(const std::filesystem::path& path) override;
  Result<Entry> examine(const std::filesystem::path& path) override;
  Result<std::string> read(const std::filesystem::path& path) override;

 private:
  struct Failure {
    io::IoError error;
    int remaining;
  };
  std::optional<io::IoError> take(Step step);
  template <class T>
  Result<T> changed(Result<T> result) {
    if (result && after_change) after_change();
    return result;
  }

  std::map<Step, Failure> failures_;
};

}  // namespace ortavo::platform::file_steps
