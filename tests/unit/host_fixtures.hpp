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
#include "tests/support/fixed_clock.hpp"
#include "tests/support/scratch.hpp"
#include "trace.hpp"

namespace host_test {

using test_support::fixed_clock;
using test_support::fixed_ticks;
using test_support::fixed_time;

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root().empty()); }
  const std::filesystem::path& root() const { return scratch_.path(); }

 private:
  test_support::ScratchFolder scratch_{"ortavo-host"};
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
