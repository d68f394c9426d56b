#include "platform/icon_image.hpp"

#include <algorithm>

#include "platform/icon_bytes.hpp"
#include "platform/png_codec.hpp"

namespace ortavo::platform::icon_reader {

namespace {

constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// BITMAPINFOHEADER: the fields an icon's bitmap is read by, and the smallest header.
constexpr std::uint64_t dib_header_size_at = 0;
constexpr std::uint64_t dib_width_at = 4;
constexpr std::uint64_t dib_height_at = 8;
constexpr std::uint64_t dib_planes_at = 12;
constexpr std::uint64_t dib_bit_count_at = 14;
constexpr std::uint64_t dib_compression_at = 16;
constexpr std::uint64_t dib_colors_used_at = 32;
constexpr std::uint32_t dib_min_header_size = 40;
constexpr std::uint32_t bi_rgb = 0;
constexpr std::uint32_t bi_bitfields = 3;
constexpr std::uint64_t bitfield_masks_size = 12;  // three colour masks after the header
constexpr std::uint64_t palette_entry_size = 4;    // blue, green, red, reserved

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
  auto header_size = dib.u32(dib_header_size_at);
  auto width = dib.i32(dib_width_at);
  auto double_height = dib.i32(dib_height_at);
  auto planes = dib.u16(dib_planes_at);
  auto bits = dib.u16(dib_bit_count_at);
  auto compression = dib.u32(dib_compression_at);
  auto colors_used = dib.u32(dib_colors_used_at);
  if (!header_size || *header_size < dib_min_header_size || !width || !double_height || !planes || !bits ||
      !compression || !colors_used)
    return std::nullopt;
  // Heights are of both bitmaps together, and only bottom-up images are icons.
  if (*width < 1 || *width > static_cast<std::int32_t>(max_icon_side) || *double_height < 2 ||
      *double_height > static_cast<std::int32_t>(2 * max_icon_side) || *double_height % 2 != 0)
    return std::nullopt;
  if (*compression != bi_rgb && !(*compression == bi_bitfields && *bits == 32)) return std::nullopt;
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
  const std::uint64_t palette_at = *header_size + (*compression == bi_bitfields ? bitfield_masks_size : 0u);
  const std::uint64_t xor_at = palette_at + palette_size * palette_entry_size;
  const std::uint32_t xor_stride = row_stride(w, *bits);
  const std::uint32_t and_stride = row_stride(w, 1);
  const std::uint64_t and_at = xor_at + std::uint64_t{xor_stride} * h;
  // A 32-bit image may leave out its AND mask; its alpha then says everything.
  const bool has_and = dib.has(and_at, std::uint64_t{and_stride} * h);
  if (!dib.has(palette_at, palette_size * palette_entry_size) || !dib.has(xor_at, std::uint64_t{xor_stride} * h) ||
      (!has_and && *bits != 32))
    return std::nullopt;

  // Within the palette checked above; an index past it is black.
  auto palette = [&](std::uint32_t index, std::uint32_t channel) -> std::uint8_t {
    if (index >= palette_size) return 0;
    return dib.u8(palette_at + std::uint64_t{index} * palette_entry_size + channel).value_or(0);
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

}  // namespace

std::optional<IconBitmaps> decode_icon_image(std::span<const std::uint8_t> image) {
  if (image.size() >= sizeof png_signature &&
      std::equal(std::begin(png_signature), std::end(png_signature), image.begin()))
    return from_png(image);
  return from_dib(image);
}

}  // namespace ortavo::platform::icon_reader
