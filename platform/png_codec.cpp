#include "platform/png_codec.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace ortavo::platform::icon_reader {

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
