// Icons read from a file's own icon resources, as the shell's icon
// extraction hands them over: the icon group of a Windows executable (or
// library), or an ".ico" file, decoded into the colour and mask bitmaps that
// an icon handle carries. Every length and offset in the file is checked
// before it is used: a malformed or hostile file gives no icon, never a read
// outside what the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/icon_image.hpp"
#include "platform/png_codec.hpp"

namespace ortavo::platform::icon_reader {

// Reads ranges of the file; nothing for a range that the file does not hold.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::uint64_t size() const = 0;
  virtual std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::uint64_t length) const = 0;
};

class MemorySource : public Source {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::uint64_t length) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// The largest icon image read from a file.
inline constexpr std::uint64_t max_image_bytes = 4u << 20;

// The icon at `index` (the index-th icon group; a negative index names the
// group by its resource identifier; an ".ico" file has only index 0), in the
// image whose size is nearest to `size` pixels.
std::optional<IconBitmaps> read_icon(const Source& source, std::int32_t index, std::uint32_t size);
std::optional<IconBitmaps> read_icon_file(const std::filesystem::path& path, std::int32_t index, std::uint32_t size);

}  // namespace ortavo::platform::icon_reader
