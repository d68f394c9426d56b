#pragma once
// Small Windows icon files built by the tests themselves: device-independent
// icon images, an icon group, an ".ico" file and a minimal 64-bit executable
// whose resource section holds icon groups and their images.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/icon_reader.hpp"

namespace programs_test {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& out, std::size_t at, std::uint32_t value) {
  if (out.size() < at + 2) out.resize(at + 2);
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void put32(Bytes& out, std::size_t at, std::uint32_t value) {
  put16(out, at, value & 0xFFFF);
  put16(out, at + 2, value >> 16);
}
inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// The 40-byte header of an icon image: the height counts both bitmaps, so it is twice the icon's.
inline Bytes dib_header(std::uint32_t width, std::uint32_t double_height, std::uint32_t bits) {
  Bytes out(40, 0);
  put32(out, 0, 40);
  put32(out, 4, width);
  put32(out, 8, double_height);
  put16(out, 12, 1);
  put16(out, 14, bits);
  return out;
}

// A 32-bit icon image of one colour (blue, green, red, alpha), bottom-up, with an AND mask whose bit is set
// where `masked(x, y)` says (y counted from the top).
template <class Masked>
Bytes dib_icon(std::uint32_t side, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a, Masked masked) {
  Bytes out = dib_header(side, side * 2, 32);
  for (std::uint32_t i = 0; i < side * side; ++i) append(out, {b, g, r, a});
  const std::uint32_t stride = ((side + 31) / 32) * 4;
  for (std::uint32_t row = 0; row < side; ++row) {
    Bytes line(stride, 0);
    const std::uint32_t y = side - 1 - row;
    for (std::uint32_t x = 0; x < side; ++x)
      if (masked(x, y)) line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    append(out, line);
  }
  return out;
}
inline Bytes dib_icon(std::uint32_t side, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a = 255) {
  return dib_icon(side, b, g, r, a, [](std::uint32_t, std::uint32_t) { return false; });
}

struct Image {
  std::uint32_t side;
  Bytes data;
};

// A group directory naming the images by the identifiers first_id, first_id + 1, ...
inline Bytes icon_group(const std::vector<Image>& images, std::uint16_t first_id) {
  Bytes out(6, 0);
  put16(out, 2, 1);
  put16(out, 4, static_cast<std::uint32_t>(images.size()));
  for (std::size_t i = 0; i < images.size(); ++i) {
    Bytes entry(14, 0);
    entry[0] = entry[1] = static_cast<std::uint8_t>(images[i].side == 256 ? 0 : images[i].side);
    put16(entry, 4, 1);
    put16(entry, 6, 32);
    put32(entry, 8, static_cast<std::uint32_t>(images[i].data.size()));
    put16(entry, 12, static_cast<std::uint32_t>(first_id + i));
    append(out, entry);
  }
  return out;
}

inline Bytes ico_file(const std::vector<Image>& images) {
  Bytes out(6, 0);
  put16(out, 2, 1);
  put16(out, 4, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const auto& image : images) {
    Bytes entry(16, 0);
    entry[0] = entry[1] = static_cast<std::uint8_t>(image.side == 256 ? 0 : image.side);
    put16(entry, 4, 1);
    put16(entry, 6, 32);
    put32(entry, 8, static_cast<std::uint32_t>(image.data.size()));
    put32(entry, 12, offset);
    offset += static_cast<std::uint32_t>(image.data.size());
    append(out, entry);
  }
  for (const auto& image : images) append(out, image.data);
  return out;
}

// Resources by type, then identifier, each with one language.
using Resources = std::map<std::uint32_t, std::map<std::uint32_t, Bytes>>;

constexpr std::uint32_t section_rva = 0x1000;
constexpr std::uint32_t section_file_offset = 0x200;

inline Bytes resource_section(const Resources& resources) {
  // Layout: root directory, type directories, name directories, language directories, data entries, data.
  auto directory_size = [](std::size_t entries) { return 16 + 8 * entries; };
  std::size_t at = directory_size(resources.size());
  std::map<std::uint32_t, std::size_t> type_at;
  for (const auto& [type, names] : resources) {
    type_at[type] = at;
    at += directory_size(names.size());
  }
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> language_at, entry_at, data_at;
  for (const auto& [type, names] : resources)
    for (const auto& [id, data] : names) {
      language_at[{type, id}] = at;
      at += directory_size(1);
    }
  for (const auto& [type, names] : resources)
    for (const auto& [id, data] : names) {
      entry_at[{type, id}] = at;
      at += 16;
    }
  for (const auto& [type, names] : resources)
    for (const auto& [id, data] : names) {
      data_at[{type, id}] = at;
      at += (data.size() + 7) / 8 * 8;
    }
  Bytes out(at, 0);
  auto directory = [&](std::size_t where, std::size_t ids) { put16(out, where + 14, static_cast<std::uint32_t>(ids)); };
  directory(0, resources.size());
  std::size_t slot = 16;
  for (const auto& [type, names] : resources) {
    put32(out, slot, type);
    put32(out, slot + 4, 0x80000000u | static_cast<std::uint32_t>(type_at[type]));
    slot += 8;
    directory(type_at[type], names.size());
    std::size_t name_slot = type_at[type] + 16;
    for (const auto& [id, data] : names) {
      put32(out, name_slot, id);
      put32(out, name_slot + 4, 0x80000000u | static_cast<std::uint32_t>(language_at[{type, id}]));
      name_slot += 8;
      const std::size_t language = language_at[{type, id}];
      directory(language, 1);
      put32(out, language + 16, 0x409);
      put32(out, language + 20, static_cast<std::uint32_t>(entry_at[{type, id}]));
      put32(out, entry_at[{type, id}], section_rva + static_cast<std::uint32_t>(data_at[{type, id}]));
      put32(out, entry_at[{type, id}] + 4, static_cast<std::uint32_t>(data.size()));
      std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(data_at[{type, id}]));
    }
  }
  return out;
}

// A 64-bit executable with one section, ".rsrc", holding the resources.
inline Bytes executable(const Resources& resources) {
  const Bytes section = resource_section(resources);
  Bytes out(section_file_offset, 0);
  out[0] = 'M';
  out[1] = 'Z';
  put32(out, 0x3C, 0x40);
  put32(out, 0x40, 0x00004550);
  put16(out, 0x44, 0x8664);
  put16(out, 0x46, 1);
  put16(out, 0x54, 240);
  const std::size_t optional = 0x58;
  put16(out, optional, 0x20B);
  put32(out, optional + 108, 16);
  put32(out, optional + 112 + 2 * 8, section_rva);
  put32(out, optional + 112 + 2 * 8 + 4, static_cast<std::uint32_t>(section.size()));
  const std::size_t table = optional + 240;
  const char name[] = ".rsrc";
  std::copy(name, name + 5, out.begin() + static_cast<std::ptrdiff_t>(table));
  put32(out, table + 8, static_cast<std::uint32_t>(section.size()));
  put32(out, table + 12, section_rva);
  put32(out, table + 16, static_cast<std::uint32_t>(section.size()));
  put32(out, table + 20, section_file_offset);
  append(out, section);
  return out;
}

constexpr std::uint32_t rt_icon = 3;
constexpr std::uint32_t rt_group_icon = 14;

// Two groups: 7 (a red 16 and a green 64) and 9 (a blue 32), with the images 1 to 3.
inline Bytes two_group_executable() {
  const std::vector<Image> first{{16, dib_icon(16, 0, 0, 255)}, {64, dib_icon(64, 0, 255, 0)}};
  const std::vector<Image> second{{32, dib_icon(32, 255, 0, 0)}};
  Resources resources;
  resources[rt_icon][1] = first[0].data;
  resources[rt_icon][2] = first[1].data;
  resources[rt_icon][3] = second[0].data;
  resources[rt_group_icon][7] = icon_group(first, 1);
  resources[rt_group_icon][9] = icon_group(second, 3);
  return executable(resources);
}

// The PNG decodes to exactly these RGBA rows.
inline void expect_png(const Bytes& png, std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
  auto decoded = ortavo::platform::icon_reader::decode_png(png);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width, width);
  EXPECT_EQ(decoded->height, height);
  EXPECT_EQ(decoded->pixels, rgba);
}

}  // namespace programs_test
