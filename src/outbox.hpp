#pragma once
// The legacy support outbox: "support-outbox.json", written by earlier
// versions of the interface and only ever read and deleted here, so the
// interface can take its usable rows over once.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace ortavo_app::outbox {

inline constexpr std::string_view file_name = "support-outbox.json";

struct Outbox {
  std::optional<std::filesystem::path> path;  // none without an application data folder
};

// The file's rows as normalised outbox records, in file order; one malformed
// row spoils the whole file.
std::optional<std::vector<ortavo::json::Value>> outbox_rows_parse(std::string_view text);
// The record of one row, or nothing when the row is dropped.
std::optional<ortavo::json::Value> outbox_row_normalise(const ortavo::json::Value& row);
bool all_canonical_uuids(const std::vector<std::string>& texts);

// The commands' logic: take journals the number of records it answers.
ortavo::json::Value outbox_take(const Outbox& outbox);
void outbox_migrated(const Outbox& outbox);

}  // namespace ortavo_app::outbox
