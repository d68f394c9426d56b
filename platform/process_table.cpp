#include "platform/process_table.hpp"

#include <charconv>
#include <fstream>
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

std::optional<std::filesystem::path> exe_link(std::uint32_t id) {
  std::error_code error;
  auto target = std::filesystem::read_symlink("/proc/" + std::to_string(id) + "/exe", error);
  if (error || target.empty()) return std::nullopt;
  // A replaced executable is still the file the process runs from.
  std::string text = target.string();
  if (text.ends_with(deleted_suffix)) text.resize(text.size() - deleted_suffix.size());
  return std::filesystem::path(text);
}

std::optional<std::string> command_name(std::uint32_t id) {
  std::ifstream comm("/proc/" + std::to_string(id) + "/comm");
  std::string name;
  if (!comm || !std::getline(comm, name)) return std::nullopt;
  return name;
}

class SystemProcessTable final : public ProcessTable {
 public:
  std::vector<RunningProcess> list() override {
    std::vector<RunningProcess> processes;
    std::error_code error;
    std::filesystem::directory_iterator entries("/proc", error);
    if (error) return processes;
    for (const auto& entry : entries) {
      auto id = process_id_of(entry.path().filename().string());
      if (!id) continue;
      std::optional<std::string> name;
      if (auto image = exe_link(*id)) name = image->filename().string();
      if (!name || name->empty()) name = command_name(*id);
      // Gone between the listing and the read.
      if (!name) continue;
      processes.push_back({std::move(*name), *id});
    }
    return processes;
  }

  std::optional<std::filesystem::path> image_path(std::uint32_t process_id) override { return exe_link(process_id); }
};

}  // namespace

ProcessTable& system_process_table() {
  static SystemProcessTable table;
  return table;
}

}  // namespace ortavo::platform::process_table
