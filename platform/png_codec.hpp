// PNG images of icons, through libpng: decoding to RGBA rows, and writing RGBA rows as a PNG.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ortavo::platform::icon_reader {

// The largest side of an icon image, in pixels.
inline constexpr std::uint32_t max_icon_side = 256;

// A PNG decoded to RGBA rows; nothing for a malformed image or one larger
// than 256 x 256.
struct Rgba {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};
std::optional<Rgba> decode_png(std::span<const std::uint8_t> png);
// A PNG of RGBA rows: deflate at level 6, the filter chosen per row by the
// smallest sum of absolute values; nothing when the size does not match.
std::optional<std::vector<std::uint8_t>> encode_png(std::uint32_t width, std::uint32_t height,
                                                    std::span<const std::uint8_t> rgba);

}  // namespace ortavo::platform::icon_reader
