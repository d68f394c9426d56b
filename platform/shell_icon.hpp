// The shell's icon extraction as the host asks for it: the icon of a file at
// an index, at a size in pixels. The shell hands every icon over at the size
// asked for, scaling the file's nearest image; so does this.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/icon_reader.hpp"

namespace ortavo::platform::shell_icon {

// The icon at `index` of the file, `size` x `size` pixels; nothing when the
// file has no such icon.
std::optional<icon_reader::IconBitmaps> extract(const std::filesystem::path& path, std::int32_t index,
                                                std::uint32_t size);

// An icon's bitmaps at `size` x `size`: each target pixel the average of the
// source area it covers (colour weighted by its alpha, so clear pixels lend no
// colour), masks set where at least half of that area is set. An icon already
// of that size comes back as it is; a monochrome icon scales both halves.
icon_reader::IconBitmaps scale(const icon_reader::IconBitmaps& icon, std::uint32_t size);

}  // namespace ortavo::platform::shell_icon
