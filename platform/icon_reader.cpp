#include "platform/icon_reader.hpp"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <limits>

namespace ortavo::platform::icon_reader {

namespace {

constexpr std::uint32_t rt_icon = 3;
constexpr std::uint32_t rt_group_icon = 14;
constexpr std::uint32_t resource_directory_index = 2;
constexpr std::uint32_t max_sections = 96;
constexpr std::uint32_t max_icon_side = 256;
constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Little-endian fields of a range already read; every access is checked against the range.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t size() const { return bytes_.size(); }
  bool has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  std::optional<std::uint16_t> u16(std::uint64_t at) const {
    if (!has(at, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
  }
  std::optional<std::uint32_t> u32(std::uint64_t at) const {
    if (!has(at, 4)) return std::nullopt;
    return static_cast<std::uint32_t>(bytes_[at]) | (static_cast<std::uint32_t>(bytes_[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes_[at + 3]) << 24);
  }
  std::optional<std::int32_t> i32(std::uint64_t at) const {
    auto value = u32(at);
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(*value);
  }
  std::optional<std::uint8_t> u8(std::uint64_t at) const {
    if (!has(at, 1)) return std::nullopt;
    return bytes_[at];
  }
  std::span<const std::uint8_t> span(std::uint64_t at, std::uint64_t length) const {
    return bytes_.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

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

std::vector<IconEntry> directory_entries(const Bytes& dir, std::uint32_t entry_size) {
  std::vector<IconEntry> entries;
  auto reserved = dir.u16(0);
  auto type = dir.u16(2);
  auto count = dir.u16(4);
  if (!reserved || !type || !count || *reserved != 0 || *type != 1) return entries;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::uint64_t at = 6 + std::uint64_t{i} * entry_size;
    if (!dir.has(at, entry_size)) break;
    IconEntry entry;
    const std::uint32_t width = *dir.u8(at) == 0 ? 256 : *dir.u8(at);
    const std::uint32_t height = *dir.u8(at + 1) == 0 ? 256 : *dir.u8(at + 1);
    entry.side = std::max(width, height);
    entry.bit_count = *dir.u16(at + 6);
    entry.bytes = *dir.u32(at + 8);
    entry.locator = entry_size == 14 ? *dir.u16(at + 12) : *dir.u32(at + 12);
    entries.push_back(entry);
  }
  return entries;
}

// --- images --------------------------------------------------------------------------------------------------

std::optional<IconBitmaps> from_png(std::span<const std::uint8_t> image) {
  auto rgba = decode_png(image);
  if (!rgba) return std::nullopt;
  Bitmap color{rgba->width, rgba->height, std::move(rgba->pixels)};
  for (std::size_t at = 0; at + 3 < color.bits.size(); at += 4) std::swap(color.bits[at], color.bits[at + 2]);
  Bitmap mask{color.width, color.height, std::vector<std::uint8_t>(color.bits.size(), 0)};
  return IconBitmaps{std::move(color), std::move(mask)};
}

// Bit `x` of a row of a 1-bit bitmap, most significant bit first.
bool bit_at(std::span<const std::uint8_t> row, std::uint32_t x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

std::uint32_t row_stride(std::uint32_t width, std::uint32_t bits) {
  // At most 256 pixels of 32 bits: no overflow.
  return ((width * bits + 31) / 32) * 4;
}

std::optional<IconBitmaps> from_dib(std::span<const std::uint8_t> image) {
  const Bytes dib(image);
  auto header_size = dib.u32(0);
  auto width = dib.i32(4);
  auto double_height = dib.i32(8);
  auto planes = dib.u16(12);
  auto bits = dib.u16(14);
  auto compression = dib.u32(16);
  auto colors_used = dib.u32(32);
  if (!header_size || *header_size < 40 || !width || !double_height || !planes || !bits || !compression || !colors_used)
    return std::nullopt;
  // Heights are of both bitmaps together, and only bottom-up images are icons.
  if (*width < 1 || *width > static_cast<std::int32_t>(max_icon_side) || *double_height < 2 ||
      *double_height > static_cast<std::int32_t>(2 * max_icon_side) || *double_height % 2 != 0)
    return std::nullopt;
  if (*compression != 0 && !(*compression == 3 && *bits == 32)) return std::nullopt;
  const auto w = static_cast<std::uint32_t>(*width);
  const auto h = static_cast<std::uint32_t>(*double_height) / 2;
  std::uint64_t palette_size = 0;
  switch (*bits) {
    case 1:
    case 4:
    case 8:
      palette_size = *colors_used == 0 ? (std::uint64_t{1} << *bits) : *colors_used;
      if (palette_size > (std::uint64_t{1} << *bits)) return std::nullopt;
      break;
    case 24:
    case 32:
      // A table of colours may still come before the pixels, for displays with a palette.
      palette_size = *colors_used;
      if (palette_size > 256) return std::nullopt;
      break;
    default: return std::nullopt;
  }
  const std::uint64_t palette_at = *header_size + (*compression == 3 ? 12u : 0u);
  const std::uint64_t xor_at = palette_at + palette_size * 4;
  const std::uint32_t xor_stride = row_stride(w, *bits);
  const std::uint32_t and_stride = row_stride(w, 1);
  const std::uint64_t and_at = xor_at + std::uint64_t{xor_stride} * h;
  // A 32-bit image may leave out its AND mask; its alpha then says everything.
  const bool has_and = dib.has(and_at, std::uint64_t{and_stride} * h);
  if (!dib.has(palette_at, palette_size * 4) || !dib.has(xor_at, std::uint64_t{xor_stride} * h) ||
      (!has_and && *bits != 32))
    return std::nullopt;

  auto palette = [&](std::uint32_t index, std::uint32_t channel) -> std::uint8_t {
    if (index >= palette_size) return 0;
    return *dib.u8(palette_at + std::uint64_t{index} * 4 + channel);
  };
  auto and_set = [&](std::uint32_t x, std::uint32_t y) {
    if (!has_and) return false;
    return bit_at(dib.span(and_at + std::uint64_t{and_stride} * (h - 1 - y), and_stride), x);
  };
  const std::size_t pixels = std::size_t{w} * h * 4;

  if (*bits == 1) {
    // A monochrome icon: the mask bitmap holds the AND rows over the XOR rows.
    Bitmap mask{w, h * 2, std::vector<std::uint8_t>(pixels * 2, 0)};
    for (std::uint32_t y = 0; y < h; ++y) {
      auto row = dib.span(xor_at + std::uint64_t{xor_stride} * (h - 1 - y), xor_stride);
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint8_t and_value = and_set(x, y) ? 255 : 0;
        const std::uint8_t xor_value = palette(bit_at(row, x) ? 1 : 0, 0) >= 128 ? 255 : 0;
        std::fill_n(mask.bits.begin() + (std::size_t{y} * w + x) * 4, 4, and_value);
        std::fill_n(mask.bits.begin() + (std::size_t{y + h} * w + x) * 4, 4, xor_value);
      }
    }
    return IconBitmaps{std::nullopt, std::move(mask)};
  }

  Bitmap color{w, h, std::vector<std::uint8_t>(pixels, 0)};
  Bitmap mask{w, h, std::vector<std::uint8_t>(pixels, 0)};
  for (std::uint32_t y = 0; y < h; ++y) {
    auto row = dib.span(xor_at + std::uint64_t{xor_stride} * (h - 1 - y), xor_stride);
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* out = color.bits.data() + (std::size_t{y} * w + x) * 4;
      switch (*bits) {
        case 32: std::copy_n(row.begin() + x * 4, 4, out); break;
        case 24: std::copy_n(row.begin() + x * 3, 3, out); break;
        default: {
          const std::uint32_t per_byte = 8 / *bits;
          const std::uint32_t shift = (per_byte - 1 - x % per_byte) * *bits;
          const std::uint32_t index = (row[x / per_byte] >> shift) & ((1u << *bits) - 1);
          for (std::uint32_t c = 0; c < 3; ++c) out[c] = palette(index, c);
        }
      }
      if (and_set(x, y)) std::fill_n(mask.bits.begin() + (std::size_t{y} * w + x) * 4, 4, 255);
    }
  }
  return IconBitmaps{std::move(color), std::move(mask)};
}

std::optional<IconBitmaps> read_image(const Source& source, std::uint64_t offset, std::uint64_t length) {
  if (length == 0 || length > max_image_bytes) return std::nullopt;
  auto image = source.read(offset, length);
  if (!image) return std::nullopt;
  return decode_icon_image(*image);
}

// --- ".ico" files --------------------------------------------------------------------------------------------

std::optional<IconBitmaps> read_ico(const Source& source, std::int32_t index, std::uint32_t size) {
  if (index != 0) return std::nullopt;
  auto head = source.read(0, 6);
  if (!head) return std::nullopt;
  const std::uint32_t count = Bytes(*head).u16(4).value_or(0);
  auto dir = source.read(0, 6 + std::uint64_t{count} * 16);
  if (!dir) return std::nullopt;
  auto entry = best_entry(directory_entries(Bytes(*dir), 16), size);
  if (!entry) return std::nullopt;
  return read_image(source, entry->locator, entry->bytes);
}

// --- Windows executables -------------------------------------------------------------------------------------

struct Section {
  std::uint32_t virtual_address, virtual_size, raw_size, raw_offset;
};

class PeResources {
 public:
  static std::optional<PeResources> open(const Source& source) {
    auto dos = source.read(0, 64);
    if (!dos || (*dos)[0] != 'M' || (*dos)[1] != 'Z') return std::nullopt;
    const std::uint32_t pe_at = *Bytes(*dos).u32(0x3C);
    auto coff = source.read(pe_at, 24);
    if (!coff) return std::nullopt;
    const Bytes header(*coff);
    if (*header.u32(0) != 0x00004550) return std::nullopt;  // "PE\0\0"
    const std::uint32_t sections = *header.u16(6);
    const std::uint32_t optional_size = *header.u16(20);
    if (sections == 0 || sections > max_sections) return std::nullopt;
    const std::uint64_t optional_at = std::uint64_t{pe_at} + 24;
    auto optional = source.read(optional_at, optional_size);
    if (!optional) return std::nullopt;
    const Bytes opt(*optional);
    auto magic = opt.u16(0);
    if (!magic || (*magic != 0x10B && *magic != 0x20B)) return std::nullopt;
    const std::uint64_t count_at = *magic == 0x10B ? 92 : 108;
    auto directories = opt.u32(count_at);
    if (!directories || *directories <= resource_directory_index) return std::nullopt;
    auto resource_rva = opt.u32(count_at + 4 + resource_directory_index * 8);
    if (!resource_rva || *resource_rva == 0) return std::nullopt;

    auto table = source.read(optional_at + optional_size, std::uint64_t{sections} * 40);
    if (!table) return std::nullopt;
    PeResources pe(source);
    const Bytes rows(*table);
    for (std::uint32_t i = 0; i < sections; ++i) {
      const std::uint64_t at = std::uint64_t{i} * 40;
      pe.sections_.push_back({*rows.u32(at + 12), *rows.u32(at + 8), *rows.u32(at + 16), *rows.u32(at + 20)});
    }
    // The whole resource tree is read at once: its section's raw data from the tree's start.
    auto start = pe.file_offset(*resource_rva);
    if (!start) return std::nullopt;
    pe.tree_offset_ = start->first;
    pe.tree_length_ = std::min<std::uint64_t>(start->second, max_image_bytes);
    auto tree = source.read(pe.tree_offset_, pe.tree_length_);
    if (!tree) return std::nullopt;
    pe.tree_ = std::move(*tree);
    return pe;
  }

  // The data of the resource of `type` whose entry is the index-th (index >= 0) or has the identifier -index.
  std::optional<std::vector<std::uint8_t>> group(std::int32_t index) const {
    auto types = entries(0);
    auto type = find_id(types, rt_group_icon);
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
    return leaf_data(*chosen, 64u * 1024);
  }

  std::optional<std::vector<std::uint8_t>> icon(std::uint32_t id, std::uint64_t limit) const {
    auto type = find_id(entries(0), rt_icon);
    if (!type || !type->directory) return std::nullopt;
    auto found = find_id(entries(type->offset), id);
    if (!found) return std::nullopt;
    return leaf_data(*found, limit);
  }

 private:
  explicit PeResources(const Source& source) : source_(source) {}

  struct Entry {
    bool named;
    std::uint32_t id;
    bool directory;
    std::uint32_t offset;  // within the tree
  };

  // The file offset of an address, and how many bytes of its section's raw data follow it.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> file_offset(std::uint32_t rva) const {
    for (const auto& s : sections_) {
      if (rva < s.virtual_address) continue;
      const std::uint64_t into = std::uint64_t{rva} - s.virtual_address;
      if (into >= s.raw_size) continue;
      return std::pair{std::uint64_t{s.raw_offset} + into, std::uint64_t{s.raw_size} - into};
    }
    return std::nullopt;
  }

  std::vector<Entry> entries(std::uint32_t directory) const {
    std::vector<Entry> list;
    const Bytes tree(tree_);
    auto named = tree.u16(std::uint64_t{directory} + 12);
    auto ids = tree.u16(std::uint64_t{directory} + 14);
    if (!named || !ids) return list;
    const std::uint32_t count = std::uint32_t{*named} + *ids;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t at = std::uint64_t{directory} + 16 + std::uint64_t{i} * 8;
      auto name = tree.u32(at);
      auto target = tree.u32(at + 4);
      if (!name || !target) break;
      list.push_back(
          {(*name & 0x80000000u) != 0, *name & 0x7FFFFFFFu, (*target & 0x80000000u) != 0, *target & 0x7FFFFFFFu});
    }
    return list;
  }

  static std::optional<Entry> find_id(const std::vector<Entry>& list, std::uint32_t id) {
    for (const auto& entry : list)
      if (!entry.named && entry.id == id) return entry;
    return std::nullopt;
  }

  // A name entry leads to a directory of languages; the first language's data is the resource's.
  std::optional<std::vector<std::uint8_t>> leaf_data(const Entry& entry, std::uint64_t limit) const {
    Entry leaf = entry;
    if (leaf.directory) {
      auto languages = entries(leaf.offset);
      if (languages.empty() || languages.front().directory) return std::nullopt;
      leaf = languages.front();
    }
    const Bytes tree(tree_);
    auto rva = tree.u32(leaf.offset);
    auto size = tree.u32(std::uint64_t{leaf.offset} + 4);
    if (!rva || !size || *size == 0 || *size > limit) return std::nullopt;
    auto at = file_offset(*rva);
    if (!at || at->second < *size) return std::nullopt;
    return source_.read(at->first, *size);
  }

  const Source& source_;
  std::vector<Section> sections_;
  std::uint64_t tree_offset_ = 0, tree_length_ = 0;
  std::vector<std::uint8_t> tree_;
};

std::optional<IconBitmaps> read_pe(const Source& source, std::int32_t index, std::uint32_t size) {
  auto pe = PeResources::open(source);
  if (!pe) return std::nullopt;
  auto group = pe->group(index);
  if (!group) return std::nullopt;
  auto entry = best_entry(directory_entries(Bytes(*group), 14), size);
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

std::optional<IconBitmaps> decode_icon_image(std::span<const std::uint8_t> image) {
  if (image.size() >= sizeof png_signature &&
      std::equal(std::begin(png_signature), std::end(png_signature), image.begin()))
    return from_png(image);
  return from_dib(image);
}

std::optional<IconBitmaps> read_icon(const Source& source, std::int32_t index, std::uint32_t size) {
  auto head = source.read(0, 4);
  if (!head) return std::nullopt;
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

// --- PNG -----------------------------------------------------------------------------------------------------

namespace {

struct PngInput {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

void read_png_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (length > input->bytes.size() - input->at) png_error(png, "truncated");
  std::memcpy(out, input->bytes.data() + input->at, length);
  input->at += length;
}

void write_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flush_png(png_structp) {}

// libpng reports errors by a long jump: these functions keep nothing with a destructor between the jump
// point and the calls that may jump, so the jump skips no clean-up.
bool decode_rows(png_structp png, png_infop info, PngInput* input, std::uint8_t* pixels, std::uint32_t* width,
                 std::uint32_t* height, std::size_t capacity) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, input, read_png_bytes);
  png_set_user_limits(png, max_icon_side, max_icon_side);
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  if (*width == 0 || *height == 0 || *width > max_icon_side || *height > max_icon_side) return false;
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{*width} * 4 || std::size_t{*width} * *height * 4 > capacity)
    return false;
  png_bytep rows[max_icon_side];
  for (std::uint32_t y = 0; y < *height; ++y) rows[y] = pixels + std::size_t{y} * *width * 4;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

bool encode_rows(png_structp png, png_infop info, std::vector<std::uint8_t>* out, std::uint32_t width,
                 std::uint32_t height, const std::uint8_t* rgba) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, write_png_bytes, flush_png);
  png_set_compression_level(png, 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgba + std::size_t{y} * width * 4));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::optional<Rgba> decode_png(std::span<const std::uint8_t> bytes) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::nullopt;
  }
  PngInput input{bytes};
  Rgba image;
  image.pixels.resize(std::size_t{max_icon_side} * max_icon_side * 4);
  const bool ok = decode_rows(png, info, &input, image.pixels.data(), &image.width, &image.height, image.pixels.size());
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return std::nullopt;
  image.pixels.resize(std::size_t{image.width} * image.height * 4);
  return image;
}

std::optional<std::vector<std::uint8_t>> encode_png(std::uint32_t width, std::uint32_t height,
                                                    std::span<const std::uint8_t> rgba) {
  // Computed in 64 bits: two 32-bit sides times four cannot wrap there once each side is checked.
  if (width == 0 || height == 0 || width > 0xFFFFu * 16 || height > 0xFFFFu * 16 ||
      rgba.size() != std::uint64_t{width} * height * 4)
    return std::nullopt;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  const bool ok = encode_rows(png, info, &out, width, height, rgba.data());
  png_destroy_write_struct(&png, &info);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace ortavo::platform::icon_reader
