// Starting other programs: the argument vector goes to the program as it is
// (posix_spawn, never a shell, so no argument is ever read as a command), and
// the child is not waited for by the caller.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/io_error.hpp"

namespace ortavo::platform::spawn {

enum class Stdio {
  inherit,      // the child writes where this process writes
  null_device,  // standard input, output and error on /dev/null
};

struct SpawnRequest {
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program path, which the child sees as its first argument
  Stdio stdio = Stdio::inherit;
  friend bool operator==(const SpawnRequest&, const SpawnRequest&) = default;
};

class Spawner {
 public:
  virtual ~Spawner() = default;
  // The child's process id. The child gets only the three standard
  // descriptors, so no lock or socket of this process lives on in it.
  virtual std::expected<std::uint32_t, io::IoError> spawn(const SpawnRequest& request) = 0;
};

// The machine's: the ended child is collected in the background, so none is
// left as a zombie while this process lives on.
Spawner& system_spawner();

// Starts the program and waits up to `limit` for it to end. The exit code (an
// end by signal n counts as 128 + n), or none when it still runs at the limit:
// it is then left running and collected in the background when it ends.
std::expected<std::optional<int>, io::IoError> run_and_wait(const SpawnRequest& request,
                                                            std::chrono::milliseconds limit);

// Starts the program with its standard output on a pipe (input and errors on the null device) and reads that
// until the program closes it: the output, at most `max_bytes` of it, when the program then exits with 0; none
// when it exits otherwise or is still running at `limit`, when it is killed. The child is always collected.
std::expected<std::optional<std::string>, io::IoError> read_output(const SpawnRequest& request, std::size_t max_bytes,
                                                                   std::chrono::milliseconds limit);

// Records every request; answers made-up ids, or fails the next N calls.
class RecordingSpawner : public Spawner {
 public:
  std::expected<std::uint32_t, io::IoError> spawn(const SpawnRequest& request) override;
  void fail_next(int times = 1, io::IoError error = io::from_errno(2));
  std::vector<SpawnRequest> requests() const;

 private:
  mutable std::mutex mutex_;
  std::vector<SpawnRequest> requests_;
  int failures_ = 0;
  std::optional<io::IoError> error_;
  std::uint32_t next_id_ = 4000;
};

}  // namespace ortavo::platform::spawn
