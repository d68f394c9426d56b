#include "platform/icon_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/icon_bytes.hpp"
#include "platform/pe_resources.hpp"

namespace ortavo::platform::icon_reader {

namespace {

// An icon directory (of an ".ico" file or an icon group): its header, then one entry per image.
constexpr std::uint64_t icon_dir_reserved_at = 0;
constexpr std::uint64_t icon_dir_type_at = 2;
constexpr std::uint64_t icon_dir_count_at = 4;
constexpr std::uint64_t icon_dir_header_size = 6;
constexpr std::uint16_t icon_type = 1;
constexpr std::uint64_t entry_width_at = 0;
constexpr std::uint64_t entry_height_at = 1;
constexpr std::uint64_t entry_bit_count_at = 6;
constexpr std::uint64_t entry_bytes_at = 8;
constexpr std::uint64_t entry_locator_at = 12;
// A file's entry ends in the image's 32-bit offset, a group's in the 16-bit RT_ICON identifier.
constexpr std::uint32_t file_entry_size = 16;
constexpr std::uint32_t group_entry_size = 14;

// A directory entry of an icon group or an ".ico" file.
struct IconEntry {
  std::uint32_t side = 0;  // the larger of width and height; 0 in the file means 256
  std::uint16_t bit_count = 0;
  std::uint32_t bytes = 0;
  std::uint32_t locator = 0;  // the RT_ICON identifier, or the file offset of an ".ico" image
};

// The entry whose side is nearest to the wanted size, a larger one winning a tie, then more colours.
std::optional<IconEntry> best_entry(const std::vector<IconEntry>& entries, std::uint32_t size) {
  const IconEntry* best = nullptr;
  auto distance = [size](const IconEntry& e) {
    return e.side > size ? std::uint64_t{e.side} - size : std::uint64_t{size} - e.side;
  };
  for (const auto& entry : entries) {
    if (!best || distance(entry) < distance(*best) ||
        (distance(entry) == distance(*best) &&
         (entry.side > best->side || (entry.side == best->side && entry.bit_count > best->bit_count))))
      best = &entry;
  }
  if (!best) return std::nullopt;
  return *best;
}

// The entries of an icon directory whose entries are `entry_size` bytes, as far as the range holds whole ones.
std::vector<IconEntry> directory_entries(const Bytes& dir, std::uint32_t entry_size) {
  std::vector<IconEntry> entries;
  auto reserved = dir.u16(icon_dir_reserved_at);
  auto type = dir.u16(icon_dir_type_at);
  auto count = dir.u16(icon_dir_count_at);
  if (!reserved || !type || !count || *reserved != 0 || *type != icon_type) return entries;
  // 0 in a side means 256.
  auto side = [](std::uint8_t stored) { return stored == 0 ? max_icon_side : std::uint32_t{stored}; };
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::uint64_t at = icon_dir_header_size + std::uint64_t{i} * entry_size;
    auto width = dir.u8(at + entry_width_at);
    auto height = dir.u8(at + entry_height_at);
    auto bit_count = dir.u16(at + entry_bit_count_at);
    auto bytes = dir.u32(at + entry_bytes_at);
    auto locator = entry_size == group_entry_size
                       ? dir.u16(at + entry_locator_at).transform([](std::uint16_t id) { return std::uint32_t{id}; })
                       : dir.u32(at + entry_locator_at);
    if (!dir.has(at, entry_size) || !width || !height || !bit_count || !bytes || !locator) break;
    entries.push_back({std::max(side(*width), side(*height)), *bit_count, *bytes, *locator});
  }
  return entries;
}

std::optional<IconBitmaps> read_image(const Source& source, std::uint64_t offset, std::uint64_t length) {
  if (length == 0 || length > max_image_bytes) return std::nullopt;
  auto image = source.read(offset, length);
  if (!image) return std::nullopt;
  return decode_icon_image(*image);
}

// An ".ico" file: its directory at the start, each image at the offset its entry gives.
std::optional<IconBitmaps> read_ico(const Source& source, std::int32_t index, std::uint32_t size) {
  if (index != 0) return std::nullopt;
  auto head = source.read(0, icon_dir_header_size);
  if (!head) return std::nullopt;
  auto count = Bytes(*head).u16(icon_dir_count_at);
  if (!count) return std::nullopt;
  auto dir = source.read(0, icon_dir_header_size + std::uint64_t{*count} * file_entry_size);
  if (!dir) return std::nullopt;
  auto entry = best_entry(directory_entries(Bytes(*dir), file_entry_size), size);
  if (!entry) return std::nullopt;
  return read_image(source, entry->locator, entry->bytes);
}

std::optional<IconBitmaps> read_pe(const Source& source, std::int32_t index, std::uint32_t size) {
  auto pe = PeResources::open(source);
  if (!pe) return std::nullopt;
  auto group = pe->group(index);
  if (!group) return std::nullopt;
  auto entry = best_entry(directory_entries(Bytes(*group), group_entry_size), size);
  if (!entry) return std::nullopt;
  auto image = pe->icon(entry->locator, max_image_bytes);
  if (!image) return std::nullopt;
  return decode_icon_image(*image);
}

class FileSource : public Source {
 public:
  explicit FileSource(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}
  ~FileSource() override { ::close(descriptor_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  std::uint64_t size() const override { return size_; }
  std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::uint64_t length) const override {
    if (offset > size_ || length > size_ - offset || length > max_image_bytes) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got =
          ::pread(descriptor_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      // A file that shrank since it was opened gives nothing rather than a partial range.
      if (got <= 0) return std::nullopt;
      done += static_cast<std::size_t>(got);
    }
    return bytes;
  }

 private:
  int descriptor_;
  std::uint64_t size_;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> MemorySource::read(std::uint64_t offset, std::uint64_t length) const {
  if (offset > bytes_.size() || length > bytes_.size() - offset) return std::nullopt;
  auto part = bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  return std::vector<std::uint8_t>(part.begin(), part.end());
}

std::optional<IconBitmaps> read_icon(const Source& source, std::int32_t index, std::uint32_t size) {
  auto head = source.read(0, 4);
  if (!head || head->size() < 4) return std::nullopt;
  if ((*head)[0] == 'M' && (*head)[1] == 'Z') return read_pe(source, index, size);
  if ((*head)[0] == 0 && (*head)[1] == 0 && (*head)[2] == 1 && (*head)[3] == 0) return read_ico(source, index, size);
  return std::nullopt;
}

std::optional<IconBitmaps> read_icon_file(const std::filesystem::path& path, std::int32_t index, std::uint32_t size) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return std::nullopt;
  }
  FileSource source(descriptor, static_cast<std::uint64_t>(info.st_size));
  return read_icon(source, index, size);
}

}  // namespace ortavo::platform::icon_reader
