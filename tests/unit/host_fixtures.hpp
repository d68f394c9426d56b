#pragma once
// Small helpers shared by the host's unit tests: a private temporary folder
// per test, whole-file reads, and a journal that records into that folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "common/filetime.hpp"
#include "journal.hpp"
#include "trace.hpp"

namespace host_test {

// 2025-03-01T09:15:42.1234567Z
inline constexpr std::uint64_t fixed_ticks = 133852941421234567ULL;
inline constexpr const char* fixed_time = "2025-03-01T09:15:42.1234567Z";

inline ortavo::filetime::Clock fixed_clock() {
  return [] { return ortavo::filetime::FileTime::from_ticks(fixed_ticks); };
}

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ortavo-host-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

// Routes this thread's structured events into a journal at `path` while alive.
class RecordingJournal {
 public:
  explicit RecordingJournal(std::filesystem::path path)
      : journal_(std::make_shared<ortavo_app::journal::Journal>(std::move(path))),
        registry_(make_registry(journal_)),
        scope_(registry_) {}
  ortavo_app::journal::Journal& journal() { return *journal_; }

 private:
  static std::shared_ptr<ortavo_app::trace::Registry> make_registry(
      std::shared_ptr<ortavo_app::journal::Journal> journal) {
    auto registry = std::make_shared<ortavo_app::trace::Registry>();
    registry->add_layer(std::make_shared<ortavo_app::journal::JournalLayer>(std::move(journal), fixed_clock()));
    return registry;
  }
  std::shared_ptr<ortavo_app::journal::Journal> journal_;
  std::shared_ptr<ortavo_app::trace::Registry> registry_;
  ortavo_app::trace::ScopedDefault scope_;
};

}  // namespace host_test
