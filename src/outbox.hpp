#pragma once
// The legacy support outbox: where "support-outbox.json" lives. Reading and
// clearing it arrive with the outbox commands.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace ortavo_app::outbox {

inline constexpr std::string_view file_name = "support-outbox.json";

struct Outbox {
  std::optional<std::filesystem::path> path;  // none without an application data folder
};

}  // namespace ortavo_app::outbox
