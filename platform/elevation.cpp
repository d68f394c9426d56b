#include "platform/elevation.hpp"

#include <unistd.h>

#include <string_view>

#include "platform/spawn.hpp"

namespace ortavo::platform::elevation {
namespace {

// pkexec's own exit codes: the user dismissed the prompt.
constexpr int pkexec_dismissed = 126;

class SpawnedElevation final : public Elevation {
 public:
  explicit SpawnedElevation(std::optional<std::filesystem::path> launcher) : launcher_(std::move(launcher)) {}

  ElevatedEnd run_elevated(const std::filesystem::path& program, const std::vector<std::string>& args,
                           std::chrono::milliseconds limit) override {
    spawn::SpawnRequest request;
    if (launcher_) {
      request.program = *launcher_;
      request.args.push_back(program.native());
    } else {
      request.program = program;
    }
    request.args.insert(request.args.end(), args.begin(), args.end());
    request.stdio = spawn::Stdio::null_device;
    // The prompt counts against the limit here, as pkexec waits inside the child.
    auto ended = spawn::run_and_wait(request, limit);
    if (!ended) return {ElevatedEnd::Kind::not_started};
    if (!*ended) return {ElevatedEnd::Kind::timed_out};
    if (launcher_ && **ended == pkexec_dismissed) return {ElevatedEnd::Kind::declined};
    return {ElevatedEnd::Kind::exited, **ended};
  }

 private:
  std::optional<std::filesystem::path> launcher_;
};

}  // namespace

std::unique_ptr<Elevation> make_elevation(std::optional<std::filesystem::path> launcher) {
  return std::make_unique<SpawnedElevation>(std::move(launcher));
}

std::optional<std::filesystem::path> find_pkexec(std::optional<std::string> search_path) {
  if (!search_path) return std::nullopt;
  std::string_view rest = *search_path;
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / "pkexec";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace ortavo::platform::elevation
