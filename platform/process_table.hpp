// The running processes, read from the kernel's process table (procfs): what
// a process snapshot and the query of a process's image path give on Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ortavo::platform::process_table {

struct RunningProcess {
  std::string exe_name;  // the executable's file name, without a folder
  std::uint32_t process_id = 0;
  friend bool operator==(const RunningProcess&, const RunningProcess&) = default;
};

class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // In the table's order; empty when it cannot be read.
  virtual std::vector<RunningProcess> list() = 0;
  // The full path of the process's executable; nothing when the process
  // cannot be examined (another user's, or gone).
  virtual std::optional<std::filesystem::path> image_path(std::uint32_t process_id) = 0;
};

// This machine's processes. A name comes from the executable's path where the
// process may be examined, else from the kernel's short command name; kernel
// threads, which run no program file, are left out.
ProcessTable& system_process_table();

}  // namespace ortavo::platform::process_table
