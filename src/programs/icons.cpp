#include "programs/icons.hpp"

#include "programs/paths.hpp"
#include "shell/bridge.hpp"

namespace ortavo_app::programs {

namespace icon_reader = ortavo::platform::icon_reader;

namespace {

constexpr std::uint32_t max_side = 256;
constexpr std::uint32_t large_icon = 32;
constexpr std::uint32_t small_icon = 16;

bool usable(const icon_reader::Bitmap& bitmap, std::uint32_t max_height) {
  return bitmap.width >= 1 && bitmap.width <= max_side && bitmap.height >= 1 && bitmap.height <= max_height &&
         bitmap.bits.size() == std::size_t{bitmap.width} * bitmap.height * 4;
}

bool same_stamp(const ortavo::platform::files::FileInfo& a, const ortavo::platform::files::FileInfo& b) {
  const auto ticks = [](const auto& time) { return time ? std::optional(time->ticks()) : std::nullopt; };
  return a.size == b.size && ticks(a.last_write) == ticks(b.last_write);
}

}  // namespace

std::optional<PixelImage> icon_to_rgba(const icon_reader::IconBitmaps& icon) {
  if (icon.color) {
    const auto& color = *icon.color;
    if (!usable(color, max_side)) return std::nullopt;
    PixelImage image{color.width, color.height, color.bits};
    bool any_alpha = false;
    for (std::size_t at = 3; at < image.rgba.size(); at += 4) any_alpha |= image.rgba[at] != 0;
    if (!any_alpha) {
      const bool mask = icon.mask && icon.mask->width == color.width && icon.mask->height == color.height &&
                        icon.mask->bits.size() == color.bits.size();
      for (std::size_t at = 0; at < image.rgba.size(); at += 4)
        image.rgba[at + 3] = !mask || icon.mask->bits[at] == 0 ? 255 : 0;
    }
    for (std::size_t at = 0; at < image.rgba.size(); at += 4) std::swap(image.rgba[at], image.rgba[at + 2]);
    return image;
  }
  if (!icon.mask) return std::nullopt;
  const auto& mask = *icon.mask;
  if (!usable(mask, 2 * max_side) || mask.height % 2 != 0) return std::nullopt;
  const std::uint32_t height = mask.height / 2;
  const std::size_t half = std::size_t{mask.width} * height * 4;
  PixelImage image{mask.width, height, std::vector<std::uint8_t>(half)};
  for (std::size_t at = 0; at < half; at += 4) {
    const std::uint8_t x = mask.bits[half + at];
    const bool and_set = mask.bits[at] != 0;
    image.rgba[at] = image.rgba[at + 1] = image.rgba[at + 2] = x;
    image.rgba[at + 3] = x == 0 && and_set ? 0 : 255;
  }
  return image;
}

std::optional<std::string> rgba_to_png_data_url(std::uint32_t width, std::uint32_t height,
                                                std::span<const std::uint8_t> pixels) {
  auto png = icon_reader::encode_png(width, height, pixels);
  if (!png) return std::nullopt;
  return std::string(data_url_prefix) + ortavo::shell::base64_encode(*png);
}

IconCache::IconCache(Extract extract, Now now, ortavo::platform::files::Files& files)
    : extract_(std::move(extract)), now_(std::move(now)), files_(files) {}

std::size_t IconCache::size() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

std::optional<std::string> IconCache::extract(const std::filesystem::path& path, std::int32_t index) {
  auto encode = [](const std::optional<icon_reader::IconBitmaps>& icon) -> std::optional<std::string> {
    if (!icon) return std::nullopt;
    auto image = icon_to_rgba(*icon);
    if (!image) return std::nullopt;
    return rgba_to_png_data_url(image->width, image->height, image->rgba);
  };
  // The shell's own size first; once that gives pixels, its encoding is the answer either way.
  if (auto icon = extract_(path, index, icon_size)) {
    if (auto image = icon_to_rgba(*icon)) return rgba_to_png_data_url(image->width, image->height, image->rgba);
  }
  auto large = extract_(path, index, large_icon);
  auto small = extract_(path, index, small_icon);
  if (!large && !small) return std::nullopt;
  if (auto url = encode(large ? large : small)) return url;
  if (large && small) return encode(small);
  return std::nullopt;
}

std::optional<std::string> IconCache::program_icon_data_url(const std::filesystem::path& path, std::int32_t index) {
  auto stamp = files_.info(path);
  if (!stamp) return std::nullopt;
  return program_icon_data_url(path, index, *stamp);
}

std::optional<std::string> IconCache::program_icon_data_url(const std::filesystem::path& path, std::int32_t index,
                                                            const ortavo::platform::files::FileInfo& stamp) {
  const auto now = now_();
  std::string key = path_key(path.string()) + std::to_string(index);

  std::lock_guard guard(lock_);
  if (auto found = entries_.find(key); found != entries_.end() && same_stamp(found->second.stamp, stamp)) {
    if (found->second.data_url) return found->second.data_url;
    // A clock that reads earlier than the entry counts as no time passed.
    const auto age = now > found->second.recorded_at
                         ? std::chrono::duration_cast<std::chrono::seconds>(now - found->second.recorded_at)
                         : std::chrono::seconds(0);
    if (age < failure_retry) return std::nullopt;
  }
  std::optional<std::string> url = extract(path, index);
  if (entries_.size() >= max_cached_icons) entries_.clear();
  entries_.insert_or_assign(std::move(key), Entry{stamp, now, url});
  return url;
}

IconCache& process_icon_cache() {
  static IconCache cache;
  return cache;
}

}  // namespace ortavo_app::programs
