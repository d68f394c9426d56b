// Running a program with administrator rights and waiting for it. Where the
// desktop offers pkexec, it asks the user and starts the program; without it,
// the program starts with this process's rights, as a stand-in.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ortavo::platform::elevation {

struct ElevatedEnd {
  enum class Kind { exited, declined, not_started, timed_out };
  Kind kind = Kind::not_started;
  int exit_code = 0;  // exited only
  friend bool operator==(const ElevatedEnd&, const ElevatedEnd&) = default;
};

class Elevation {
 public:
  virtual ~Elevation() = default;
  // Blocks while the prompt is open and then up to `limit` while the program
  // runs; a program still running then is left to finish on its own.
  virtual ElevatedEnd run_elevated(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   std::chrono::milliseconds limit) = 0;
};

// Through `launcher` (pkexec) when given, else the program itself.
std::unique_ptr<Elevation> make_elevation(std::optional<std::filesystem::path> launcher);
// pkexec from the search path, when there is one.
std::optional<std::filesystem::path> find_pkexec(std::optional<std::string> search_path);

}  // namespace ortavo::platform::elevation
