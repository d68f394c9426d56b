// A fresh folder for one test's files and sockets, removed with everything in
// it when the test is done. Kept short: a socket path must fit in 108 bytes.
#pragma once

#include <filesystem>
#include <string_view>

namespace test_support {

enum class Place {
  disk,
  // /dev/shm where the machine has it: for tests that flush thousands of files.
  memory,
};

// Makes /tmp/<prefix>-XXXXXX (or /dev/shm/...) and answers its path; empty
// when no folder could be made. The caller removes it.
std::filesystem::path make_scratch_folder(std::string_view prefix, Place place = Place::disk);

class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view prefix = "ortavo", Place place = Place::disk);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Empty when no folder could be made.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
