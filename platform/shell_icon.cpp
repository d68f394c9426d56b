#include "platform/shell_icon.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ortavo::platform::shell_icon {

using icon_reader::Bitmap;
using icon_reader::IconBitmaps;

namespace {

// How much of source row or column `i` lies inside the target span [from, to).
double overlap(double from, double to, std::uint32_t i) {
  return std::max(0.0, std::min(to, i + 1.0) - std::max(from, static_cast<double>(i)));
}

// `rows` rows of `width` 4-byte pixels starting at `first_row`, resampled to size x size.
enum class Kind { color, mask };
std::vector<std::uint8_t> resample(const Bitmap& source, std::uint32_t first_row, std::uint32_t rows,
                                   std::uint32_t size, Kind kind) {
  const std::uint32_t width = source.width;
  const double sx = static_cast<double>(width) / size, sy = static_cast<double>(rows) / size;
  bool any_alpha = false;
  if (kind == Kind::color)
    for (std::size_t at = 3; at < source.bits.size(); at += 4) any_alpha |= source.bits[at] != 0;
  std::vector<std::uint8_t> out(std::size_t{size} * size * 4);
  for (std::uint32_t ty = 0; ty < size; ++ty) {
    const double y0 = ty * sy, y1 = (ty + 1) * sy;
    for (std::uint32_t tx = 0; tx < size; ++tx) {
      const double x0 = tx * sx, x1 = (tx + 1) * sx;
      double area = 0, alpha = 0, channel[3] = {0, 0, 0};
      for (auto y = static_cast<std::uint32_t>(y0); y < rows && y < y1; ++y) {
        const double wy = overlap(y0, y1, y);
        for (auto x = static_cast<std::uint32_t>(x0); x < width && x < x1; ++x) {
          const double w = wy * overlap(x0, x1, x);
          const std::uint8_t* p = source.bits.data() + (std::size_t{first_row + y} * width + x) * 4;
          // Without any alpha the mask decides what shows: every pixel lends its colour alike.
          const double a = kind == Kind::color && any_alpha ? p[3] / 255.0 : 1.0;
          for (int c = 0; c < 3; ++c) channel[c] += w * a * p[c];
          alpha += w * a;
          area += w;
        }
      }
      std::uint8_t* q = out.data() + (std::size_t{ty} * size + tx) * 4;
      if (area <= 0) continue;
      if (kind == Kind::mask) {
        std::fill_n(q, 4, channel[0] / area >= 127.5 ? 255 : 0);
        continue;
      }
      for (int c = 0; c < 3; ++c) q[c] = alpha > 0 ? static_cast<std::uint8_t>(std::lround(channel[c] / alpha)) : 0;
      q[3] = any_alpha ? static_cast<std::uint8_t>(std::lround(255.0 * alpha / area)) : 0;
    }
  }
  return out;
}

bool whole(const Bitmap& bitmap) {
  return bitmap.width > 0 && bitmap.height > 0 && bitmap.bits.size() == std::size_t{bitmap.width} * bitmap.height * 4;
}

}  // namespace

IconBitmaps scale(const IconBitmaps& icon, std::uint32_t size) {
  if (size == 0) return icon;
  IconBitmaps scaled = icon;
  if (icon.color) {
    const Bitmap& color = *icon.color;
    if (!whole(color) || (color.width == size && color.height == size)) return icon;
    scaled.color = Bitmap{size, size, resample(color, 0, color.height, size, Kind::color)};
    if (icon.mask && whole(*icon.mask) && icon.mask->width == color.width && icon.mask->height == color.height)
      scaled.mask = Bitmap{size, size, resample(*icon.mask, 0, color.height, size, Kind::mask)};
    else
      scaled.mask.reset();
    return scaled;
  }
  if (!icon.mask || !whole(*icon.mask) || icon.mask->height % 2 != 0) return icon;
  const Bitmap& mask = *icon.mask;
  const std::uint32_t half = mask.height / 2;
  if (mask.width == size && half == size) return icon;
  auto bits = resample(mask, 0, half, size, Kind::mask);
  auto lower = resample(mask, half, half, size, Kind::mask);
  bits.insert(bits.end(), lower.begin(), lower.end());
  scaled.mask = Bitmap{size, 2 * size, std::move(bits)};
  return scaled;
}

std::optional<IconBitmaps> extract(const std::filesystem::path& path, std::int32_t index, std::uint32_t size) {
  auto icon = icon_reader::read_icon_file(path, index, size);
  if (!icon) return std::nullopt;
  return scale(*icon, size);
}

}  // namespace ortavo::platform::shell_icon
