// The resource tree of a Windows executable (or library), as far as icons need it: the icon groups, in the
// order of the tree or by identifier, and the icon images they name. Every header, table and entry is checked
// against the file before it is used.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/icon_reader.hpp"

namespace ortavo::platform::icon_reader {

class PeResources {
 public:
  // None for a file that is not a PE image with a resource tree.
  static std::optional<PeResources> open(const Source& source);

  // The data of the icon group whose entry is the index-th (index >= 0) or has the identifier -index.
  std::optional<std::vector<std::uint8_t>> group(std::int32_t index) const;
  // The icon image of the identifier, when it is at most `limit` bytes.
  std::optional<std::vector<std::uint8_t>> icon(std::uint32_t id, std::uint64_t limit) const;

 private:
  explicit PeResources(const Source& source) : source_(source) {}

  struct Section {
    std::uint32_t virtual_address, virtual_size, raw_size, raw_offset;
  };
  struct Entry {
    bool named;
    std::uint32_t id;
    bool directory;
    std::uint32_t offset;  // within the tree
  };

  // The file offset of an address, and how many bytes of its section's raw data follow it.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> file_offset(std::uint32_t rva) const;
  std::vector<Entry> entries(std::uint32_t directory) const;
  static std::optional<Entry> find_id(const std::vector<Entry>& list, std::uint32_t id);
  std::optional<std::vector<std::uint8_t>> leaf_data(const Entry& entry, std::uint64_t limit) const;

  const Source& source_;
  std::vector<Section> sections_;
  std::vector<std::uint8_t> tree_;
};

}  // namespace ortavo::platform::icon_reader
