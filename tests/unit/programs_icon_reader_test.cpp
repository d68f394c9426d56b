// The icon resources read from files the test builds: an executable's icon groups by index and by identifier,
// the image nearest the wanted size, ".ico" files, the bitmaps of each kind of image, and files cut short or
// given hostile lengths and offsets, which give no icon and never a read outside the file.

#include <gtest/gtest.h>

#include "platform/icon_reader.hpp"
#include "programs_fixtures.hpp"

namespace {

namespace icon_reader = ortavo::platform::icon_reader;
using namespace programs_test;

std::optional<icon_reader::IconBitmaps> read(const Bytes& file, std::int32_t index, std::uint32_t size = 64) {
  icon_reader::MemorySource source(file);
  return icon_reader::read_icon(source, index, size);
}

// Blue, green, red, alpha of the first colour pixel.
std::vector<std::uint8_t> first_pixel(const icon_reader::IconBitmaps& icon) {
  return {icon.color->bits.begin(), icon.color->bits.begin() + 4};
}

TEST(IconReader, FindsAnExecutablesGroupsByIndexAndByIdentifier) {
  const Bytes file = two_group_executable();
  struct Row {
    std::int32_t index;
    std::uint32_t size;
    std::optional<std::uint32_t> side;
    std::vector<std::uint8_t> pixel;
  } rows[] = {
      {0, 64, 64, {0, 255, 0, 255}},
      {0, 16, 16, {0, 0, 255, 255}},
      {0, 40, 64, {0, 255, 0, 255}},
      {1, 64, 32, {255, 0, 0, 255}},
      {-7, 64, 64, {0, 255, 0, 255}},
      {-9, 16, 32, {255, 0, 0, 255}},
      {2, 64, std::nullopt, {}},
      {-8, 64, std::nullopt, {}},
      {std::numeric_limits<std::int32_t>::min(), 64, std::nullopt, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "index " << row.index << " size " << row.size);
    auto icon = read(file, row.index, row.size);
    ASSERT_EQ(icon.has_value(), row.side.has_value());
    if (!icon) continue;
    ASSERT_TRUE(icon->color && icon->mask);
    EXPECT_EQ(icon->color->width, *row.side);
    EXPECT_EQ(icon->color->height, *row.side);
    EXPECT_EQ(icon->color->bits.size(), *row.side * *row.side * 4);
    EXPECT_EQ(first_pixel(*icon), row.pixel);
  }
}

TEST(IconReader, ReadsIcoFilesAtIndexZeroOnly) {
  const Bytes file = ico_file({{32, dib_icon(32, 1, 2, 3)}, {48, dib_icon(48, 4, 5, 6)}});
  auto icon = read(file, 0);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->color->width, 48u);
  EXPECT_EQ(first_pixel(*icon), (std::vector<std::uint8_t>{4, 5, 6, 255}));
  EXPECT_FALSE(read(file, 1).has_value());
  EXPECT_FALSE(read(Bytes{'#', '!', '/', 'b'}, 0).has_value());
}

TEST(IconReader, DecodesTheMaskAndTheImageKinds) {
  // The mask is set on the left half; rows are given top first.
  auto icon =
      icon_reader::decode_icon_image(dib_icon(8, 9, 8, 7, 0, [](std::uint32_t x, std::uint32_t) { return x < 4; }));
  ASSERT_TRUE(icon && icon->mask);
  EXPECT_EQ(icon->mask->bits[0], 255);
  EXPECT_EQ(icon->mask->bits[4 * 4], 0);

  // A 1-bit image is monochrome: AND rows above XOR rows in the mask, no colour bitmap.
  Bytes mono = dib_header(8, 16, 1);
  append(mono, {0, 0, 0, 0, 255, 255, 255, 0});                     // black, white
  for (int row = 0; row < 8; ++row) append(mono, {0xF0, 0, 0, 0});  // XOR: left half white
  for (int row = 0; row < 8; ++row) append(mono, {0x0F, 0, 0, 0});  // AND: right half set
  auto monochrome = icon_reader::decode_icon_image(mono);
  ASSERT_TRUE(monochrome && monochrome->mask);
  EXPECT_FALSE(monochrome->color.has_value());
  EXPECT_EQ(monochrome->mask->height, 16u);
  EXPECT_EQ(monochrome->mask->bits[0], 0);               // AND, left
  EXPECT_EQ(monochrome->mask->bits[7 * 4], 255);         // AND, right
  EXPECT_EQ(monochrome->mask->bits[8 * 8 * 4], 255);     // XOR, left
  EXPECT_EQ(monochrome->mask->bits[8 * 8 * 4 + 28], 0);  // XOR, right

  // An image stored as PNG.
  const std::vector<std::uint8_t> rgba{10, 20, 30, 40};
  auto png = icon_reader::encode_png(1, 1, rgba);
  ASSERT_TRUE(png.has_value());
  auto from_png = icon_reader::decode_icon_image(*png);
  ASSERT_TRUE(from_png && from_png->color);
  EXPECT_EQ(from_png->color->bits, (std::vector<std::uint8_t>{30, 20, 10, 40}));
}

TEST(IconReader, PngRoundTripsAndRefusesMisSizedPixels) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 3 * 2; ++i)
    append(rgba, {static_cast<std::uint8_t>(i * 40), 7, 200, static_cast<std::uint8_t>(255 - i)});
  auto png = icon_reader::encode_png(3, 2, rgba);
  ASSERT_TRUE(png.has_value());
  expect_png(*png, 3, 2, rgba);
  EXPECT_FALSE(icon_reader::encode_png(3, 2, std::span(rgba).first(20)).has_value());
  EXPECT_FALSE(icon_reader::encode_png(0, 2, {}).has_value());
  EXPECT_FALSE(icon_reader::encode_png(0x80000000u, 0x80000000u, rgba).has_value());
  Bytes cut(png->begin(), png->begin() + static_cast<std::ptrdiff_t>(png->size() / 2));
  EXPECT_FALSE(icon_reader::decode_png(cut).has_value());
}

TEST(IconReader, EveryPrefixOfAnExecutableIsReadSafely) {
  const Bytes file = two_group_executable();
  for (std::size_t length = 0; length < file.size(); ++length) {
    // Held in a buffer of exactly that length, so the sanitizer sees any read beyond it.
    const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
    auto icon = read(prefix, 0);
    if (icon) {
      EXPECT_EQ(icon->color->bits.size(), icon->color->width * icon->color->height * 4u);
    }
  }
  EXPECT_TRUE(read(file, 0).has_value());
}

struct Corruption {
  const char* name;
  std::size_t at;  // from the start of the file, or of the resource section when in_section
  bool in_section;
  std::uint32_t value;
  int width;                 // 2 or 4 bytes
  bool still_found = false;  // the damage leaves the real entries readable
};

TEST(IconReader, HostileLengthsAndOffsetsGiveNoIcon) {
  const Bytes good = two_group_executable();
  const Corruption rows[] = {
      {"e_lfanew past the end", 0x3C, false, 0xFFFFFFF0u, 4},
      {"e_lfanew wraps", 0x3C, false, 0xFFFFFFFFu, 4},
      {"no PE signature", 0x40, false, 0x00004551u, 4},
      {"optional header beyond the file", 0x54, false, 0xFFFF, 2},
      {"no sections", 0x46, false, 0, 2},
      {"too many sections", 0x46, false, 0xFFFF, 2},
      {"unknown optional magic", 0x58, false, 0x10C, 2},
      {"too few data directories", 0x58 + 108, false, 2, 4},
      {"resource address outside every section", 0x58 + 128, false, 0x7FFF0000u, 4},
      {"section raw offset past the end", 0x148 + 20, false, 0xFFFFFF00u, 4},
      {"section raw size wraps", 0x148 + 16, false, 0xFFFFFFFFu, 4},
      {"root directory claims 65535 entries", 14, true, 0xFFFF, 2, true},
      {"type directory offset past the tree", 20, true, 0xFFFFFFF0u, 4},
      {"type directory offset wraps", 28, true, 0xFFFFFFFFu, 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes file = good;
    const std::size_t at = row.at + (row.in_section ? section_file_offset : 0);
    if (row.width == 2)
      put16(file, at, row.value);
    else
      put32(file, at, row.value);
    ASSERT_EQ(file.size(), good.size());
    EXPECT_EQ(read(file, 0).has_value(), row.still_found);
  }
}

TEST(IconReader, HostileImagesGiveNoIcon) {
  const Bytes good = dib_icon(16, 1, 2, 3);
  struct Row {
    const char* name;
    std::size_t at;
    std::uint32_t value;
    int width;
  } rows[] = {
      {"header size past the image", 0, 0x7FFFFFF0u, 4},
      {"header too small", 0, 12, 4},
      {"width zero", 4, 0, 4},
      {"width negative", 4, 0xFFFFFFF0u, 4},
      {"width beyond 256", 4, 257, 4},
      {"odd height", 8, 31, 4},
      {"top-down height", 8, static_cast<std::uint32_t>(-32), 4},
      {"height beyond 512", 8, 1024, 4},
      {"unknown bit count", 14, 7, 2},
      {"compressed", 16, 1, 4},
      {"palette larger than its bits allow", 32, 0xFFFFFFFFu, 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes image = good;
    if (row.width == 2)
      put16(image, row.at, row.value);
    else
      put32(image, row.at, row.value);
    EXPECT_FALSE(icon_reader::decode_icon_image(image).has_value());
  }
  // Cut anywhere before its end (a 32-bit image may lack only its whole mask), the image is refused.
  for (std::size_t length = 0; length < 40 + 16 * 16 * 4; ++length)
    EXPECT_FALSE(icon_reader::decode_icon_image(std::span(good).first(length)).has_value()) << length;
  // An 8-bit image whose palette claims more colours than the image has bytes.
  EXPECT_FALSE(icon_reader::decode_icon_image(dib_header(4, 8, 8)).has_value());
}

TEST(IconReader, MissingAndNonRegularFilesGiveNoIcon) {
  EXPECT_FALSE(icon_reader::read_icon_file("/nonexistent/icon.exe", 0, 64).has_value());
  EXPECT_FALSE(icon_reader::read_icon_file("/proc", 0, 64).has_value());
  EXPECT_FALSE(icon_reader::read_icon_file("/dev/zero", 0, 64).has_value());
}

}  // namespace
