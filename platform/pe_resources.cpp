#include "platform/pe_resources.hpp"

#include <algorithm>

#include "platform/icon_bytes.hpp"

namespace ortavo::platform::icon_reader {

namespace {

// The DOS header: its magic "MZ" and where the PE headers start.
constexpr std::uint64_t dos_header_size = 64;
constexpr std::uint64_t dos_pe_offset_at = 0x3C;
// The signature "PE\0\0" and the COFF file header after it.
constexpr std::uint32_t pe_signature = 0x00004550;
constexpr std::uint64_t pe_headers_size = 24;
constexpr std::uint64_t coff_section_count_at = 6;
constexpr std::uint64_t coff_optional_size_at = 20;
// The optional header: its magic, and the count of data directories, whose place differs between the two.
constexpr std::uint16_t pe32_magic = 0x10B;
constexpr std::uint16_t pe32_plus_magic = 0x20B;
constexpr std::uint64_t pe32_directory_count_at = 92;
constexpr std::uint64_t pe32_plus_directory_count_at = 108;
constexpr std::uint64_t data_directory_size = 8;
constexpr std::uint32_t resource_directory_index = 2;
// A section header.
constexpr std::uint64_t section_header_size = 40;
constexpr std::uint64_t section_virtual_size_at = 8;
constexpr std::uint64_t section_virtual_address_at = 12;
constexpr std::uint64_t section_raw_size_at = 16;
constexpr std::uint64_t section_raw_offset_at = 20;
constexpr std::uint32_t max_sections = 96;
// A resource directory, its entries, and a data entry.
constexpr std::uint64_t directory_named_count_at = 12;
constexpr std::uint64_t directory_id_count_at = 14;
constexpr std::uint64_t directory_entries_at = 16;
constexpr std::uint64_t directory_entry_size = 8;
constexpr std::uint32_t high_bit = 0x80000000u;  // a name entry's "named", a target's "directory"
constexpr std::uint64_t data_entry_size_at = 4;
constexpr std::uint32_t rt_icon = 3;
constexpr std::uint32_t rt_group_icon = 14;
constexpr std::uint64_t max_group_bytes = 64u * 1024;

}  // namespace

std::optional<PeResources> PeResources::open(const Source& source) {
  auto dos = source.read(0, dos_header_size);
  if (!dos || dos->size() < 2 || (*dos)[0] != 'M' || (*dos)[1] != 'Z') return std::nullopt;
  auto pe_at = Bytes(*dos).u32(dos_pe_offset_at);
  if (!pe_at) return std::nullopt;
  auto coff = source.read(*pe_at, pe_headers_size);
  if (!coff) return std::nullopt;
  const Bytes header(*coff);
  auto signature = header.u32(0);
  auto sections = header.u16(coff_section_count_at);
  auto optional_size = header.u16(coff_optional_size_at);
  if (!signature || *signature != pe_signature || !sections || !optional_size) return std::nullopt;
  if (*sections == 0 || *sections > max_sections) return std::nullopt;
  const std::uint64_t optional_at = std::uint64_t{*pe_at} + pe_headers_size;
  auto optional = source.read(optional_at, *optional_size);
  if (!optional) return std::nullopt;
  const Bytes opt(*optional);
  auto magic = opt.u16(0);
  if (!magic || (*magic != pe32_magic && *magic != pe32_plus_magic)) return std::nullopt;
  const std::uint64_t count_at = *magic == pe32_magic ? pe32_directory_count_at : pe32_plus_directory_count_at;
  auto directories = opt.u32(count_at);
  if (!directories || *directories <= resource_directory_index) return std::nullopt;
  auto resource_rva = opt.u32(count_at + 4 + resource_directory_index * data_directory_size);
  if (!resource_rva || *resource_rva == 0) return std::nullopt;

  auto table = source.read(optional_at + *optional_size, std::uint64_t{*sections} * section_header_size);
  if (!table) return std::nullopt;
  PeResources pe(source);
  const Bytes rows(*table);
  for (std::uint32_t i = 0; i < *sections; ++i) {
    const std::uint64_t at = std::uint64_t{i} * section_header_size;
    auto virtual_address = rows.u32(at + section_virtual_address_at);
    auto virtual_size = rows.u32(at + section_virtual_size_at);
    auto raw_size = rows.u32(at + section_raw_size_at);
    auto raw_offset = rows.u32(at + section_raw_offset_at);
    if (!virtual_address || !virtual_size || !raw_size || !raw_offset) return std::nullopt;
    pe.sections_.push_back({*virtual_address, *virtual_size, *raw_size, *raw_offset});
  }
  // The whole resource tree is read at once: its section's raw data from the tree's start.
  auto start = pe.file_offset(*resource_rva);
  if (!start) return std::nullopt;
  auto tree = source.read(start->first, std::min<std::uint64_t>(start->second, max_image_bytes));
  if (!tree) return std::nullopt;
  pe.tree_ = std::move(*tree);
  return pe;
}

std::optional<std::vector<std::uint8_t>> PeResources::group(std::int32_t index) const {
  auto type = find_id(entries(0), rt_group_icon);
  if (!type || !type->directory) return std::nullopt;
  auto groups = entries(type->offset);
  std::optional<Entry> chosen;
  if (index >= 0) {
    if (static_cast<std::uint64_t>(index) < groups.size()) chosen = groups[static_cast<std::size_t>(index)];
  } else {
    // -INT32_MIN does not fit 32 bits: it names no identifier.
    const std::int64_t id = -static_cast<std::int64_t>(index);
    if (id <= 0xFFFF) chosen = find_id(groups, static_cast<std::uint32_t>(id));
  }
  if (!chosen) return std::nullopt;
  return leaf_data(*chosen, max_group_bytes);
}

std::optional<std::vector<std::uint8_t>> PeResources::icon(std::uint32_t id, std::uint64_t limit) const {
  auto type = find_id(entries(0), rt_icon);
  if (!type || !type->directory) return std::nullopt;
  auto found = find_id(entries(type->offset), id);
  if (!found) return std::nullopt;
  return leaf_data(*found, limit);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> PeResources::file_offset(std::uint32_t rva) const {
  for (const auto& s : sections_) {
    if (rva < s.virtual_address) continue;
    const std::uint64_t into = std::uint64_t{rva} - s.virtual_address;
    if (into >= s.raw_size) continue;
    return std::pair{std::uint64_t{s.raw_offset} + into, std::uint64_t{s.raw_size} - into};
  }
  return std::nullopt;
}

std::vector<PeResources::Entry> PeResources::entries(std::uint32_t directory) const {
  std::vector<Entry> list;
  const Bytes tree(tree_);
  auto named = tree.u16(std::uint64_t{directory} + directory_named_count_at);
  auto ids = tree.u16(std::uint64_t{directory} + directory_id_count_at);
  if (!named || !ids) return list;
  const std::uint32_t count = std::uint32_t{*named} + *ids;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t at = std::uint64_t{directory} + directory_entries_at + std::uint64_t{i} * directory_entry_size;
    auto name = tree.u32(at);
    auto target = tree.u32(at + 4);
    if (!name || !target) break;
    list.push_back({(*name & high_bit) != 0, *name & ~high_bit, (*target & high_bit) != 0, *target & ~high_bit});
  }
  return list;
}

std::optional<PeResources::Entry> PeResources::find_id(const std::vector<Entry>& list, std::uint32_t id) {
  for (const auto& entry : list)
    if (!entry.named && entry.id == id) return entry;
  return std::nullopt;
}

// A name entry leads to a directory of languages; the first language's data is the resource's.
std::optional<std::vector<std::uint8_t>> PeResources::leaf_data(const Entry& entry, std::uint64_t limit) const {
  Entry leaf = entry;
  if (leaf.directory) {
    auto languages = entries(leaf.offset);
    if (languages.empty() || languages.front().directory) return std::nullopt;
    leaf = languages.front();
  }
  const Bytes tree(tree_);
  auto rva = tree.u32(leaf.offset);
  auto size = tree.u32(std::uint64_t{leaf.offset} + data_entry_size_at);
  if (!rva || !size || *size == 0 || *size > limit) return std::nullopt;
  auto at = file_offset(*rva);
  if (!at || at->second < *size) return std::nullopt;
  return source_.read(at->first, *size);
}

}  // namespace ortavo::platform::icon_reader
