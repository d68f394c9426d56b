#include "tests/support/scratch.hpp"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace test_support {

std::filesystem::path make_scratch_folder(std::string_view prefix, Place place) {
  const bool memory = place == Place::memory && std::filesystem::is_directory("/dev/shm");
  std::string pattern = (memory ? "/dev/shm/" : "/tmp/") + std::string(prefix) + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

ScratchFolder::ScratchFolder(std::string_view prefix, Place place) : path_(make_scratch_folder(prefix, place)) {}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace test_support
