#include "platform/process_table.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <system_error>

namespace ortavo::platform::process_table {

namespace {

constexpr std::string_view deleted_suffix = " (deleted)";

std::optional<std::uint32_t> process_id_of(std::string_view name) {
  std::uint32_t id = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
  if (error != std::errc{} || end != name.data() + name.size() || id == 0) return std::nullopt;
  return id;
}

// Raw calls, one or two per process: the table is read at every call of the programs commands. `denied` tells a
// process that may not be examined from one that has no executable file at all (a kernel thread).
std::optional<std::string> exe_link(std::uint32_t id, bool* denied = nullptr) {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/%u/exe", id);
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link, target, sizeof target);
  if (denied) *denied = length < 0 && (errno == EACCES || errno == EPERM);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
  std::string text(target, static_cast<std::size_t>(length));
  // A replaced executable is still the file the process runs from.
  if (text.ends_with(deleted_suffix)) text.resize(text.size() - deleted_suffix.size());
  return text;
}

std::optional<std::string> command_name(std::uint32_t id) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%u/comm", id);
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  char name[64];
  const ssize_t length = ::read(descriptor, name, sizeof name);
  ::close(descriptor);
  if (length <= 0) return std::nullopt;
  std::string_view text(name, static_cast<std::size_t>(length));
  if (text.ends_with('\n')) text.remove_suffix(1);
  return std::string(text);
}

class SystemProcessTable final : public ProcessTable {
 public:
  std::vector<RunningProcess> list() override {
    std::vector<RunningProcess> processes;
    DIR* folder = ::opendir("/proc");
    if (!folder) return processes;
    while (const dirent* entry = ::readdir(folder)) {
      auto id = process_id_of(entry->d_name);
      if (!id) continue;
      std::optional<std::string> name;
      bool denied = false;
      if (auto image = exe_link(*id, &denied)) {
        const std::size_t slash = image->rfind('/');
        name = slash == std::string::npos ? *image : image->substr(slash + 1);
      } else if (denied) {
        name = command_name(*id);
      }
      // Gone between the listing and the read, or a kernel thread, which runs no program file.
      if (!name || name->empty()) continue;
      processes.push_back({std::move(*name), *id});
    }
    ::closedir(folder);
    return processes;
  }

  std::optional<std::filesystem::path> image_path(std::uint32_t process_id) override {
    auto image = exe_link(process_id);
    if (!image) return std::nullopt;
    return std::filesystem::path(*image);
  }
};

}  // namespace

ProcessTable& system_process_table() {
  static SystemProcessTable table;
  return table;
}

}  // namespace ortavo::platform::process_table
