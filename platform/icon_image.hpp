// One icon image as an icon handle made from it holds it: a PNG, or a device-independent bitmap (bottom-up, both
// halves of its height: the colour rows, then the AND mask) decoded into the colour and mask bitmaps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ortavo::platform::icon_reader {

// 32-bit pixels, rows top to bottom; colour bitmaps as blue, green, red,
// alpha; mask bitmaps as 0 (clear) or 255 (set) in every byte of a pixel.
struct Bitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bits;
  friend bool operator==(const Bitmap&, const Bitmap&) = default;
};

// A colour icon has both bitmaps of one size; a monochrome one only the
// mask, twice as high: the AND mask above the XOR mask.
struct IconBitmaps {
  std::optional<Bitmap> color;
  std::optional<Bitmap> mask;
  friend bool operator==(const IconBitmaps&, const IconBitmaps&) = default;
};

// Nothing for an image that is neither a well-formed PNG nor a bitmap an icon may hold.
std::optional<IconBitmaps> decode_icon_image(std::span<const std::uint8_t> image);

}  // namespace ortavo::platform::icon_reader
