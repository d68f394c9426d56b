#pragma once
// Program icons as PNG data URLs, through one cache: an icon is extracted
// once for as long as its file keeps its size and last-write time, and a file
// without a usable icon is not tried again for 5 seconds.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files.hpp"
#include "platform/icon_reader.hpp"
#include "platform/shell_icon.hpp"

namespace ortavo_app::programs {

inline constexpr std::size_t max_cached_icons = 512;
inline constexpr std::chrono::seconds failure_retry{5};
inline constexpr std::uint32_t icon_size = 64;
inline constexpr std::string_view data_url_prefix = "data:image/png;base64,";

struct PixelImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, red, green, blue, alpha
};

// An icon's bitmaps as RGBA: a colour icon whose alpha is all zero takes its
// transparency from the mask; a monochrome one is drawn black and white from
// its AND and XOR halves. Nothing for bitmaps of an unusable size.
std::optional<PixelImage> icon_to_rgba(const ortavo::platform::icon_reader::IconBitmaps& icon);
// "data:image/png;base64," and the PNG; nothing for an empty or mis-sized image.
std::optional<std::string> rgba_to_png_data_url(std::uint32_t width, std::uint32_t height,
                                                std::span<const std::uint8_t> pixels);

class IconCache {
 public:
  // The icon at an index of a file, at a size in pixels.
  using Extract = std::function<std::optional<ortavo::platform::icon_reader::IconBitmaps>(
      const std::filesystem::path& path, std::int32_t index, std::uint32_t size)>;
  using Now = std::function<std::chrono::steady_clock::time_point()>;

  explicit IconCache(Extract extract = ortavo::platform::shell_icon::extract, Now now = std::chrono::steady_clock::now,
                     ortavo::platform::files::Files& files = ortavo::platform::files::system_files());

  // Nothing when the file cannot be examined (not cached) or has no usable icon (cached as a failure).
  std::optional<std::string> program_icon_data_url(const std::filesystem::path& path, std::int32_t index);
  // The same with the file's attributes already read by the caller.
  std::optional<std::string> program_icon_data_url(const std::filesystem::path& path, std::int32_t index,
                                                   const ortavo::platform::files::FileInfo& stamp);
  std::size_t size() const;

 private:
  struct Entry {
    ortavo::platform::files::FileInfo stamp;
    std::chrono::steady_clock::time_point recorded_at;
    std::optional<std::string> data_url;
  };
  std::optional<std::string> extract(const std::filesystem::path& path, std::int32_t index);

  Extract extract_;
  Now now_;
  ortavo::platform::files::Files& files_;
  // Held across extraction: extractions run one at a time, and a second request for a location waits for the
  // first and then finds its entry.
  mutable std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
};

// The process-wide cache.
IconCache& process_icon_cache();

}  // namespace ortavo_app::programs
