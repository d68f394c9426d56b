// Icons to RGBA and to PNG data URLs, and the icon cache: one extraction per unchanged file, a new one after
// the file changes, failures tried again only after 5 whole seconds, and the map emptied whole at 512.

#include <gtest/gtest.h>

#include "host_fixtures.hpp"
#include "programs/icons.hpp"
#include "programs_fixtures.hpp"
#include "shell/bridge.hpp"

namespace {

namespace programs = ortavo_app::programs;
namespace icon_reader = ortavo::platform::icon_reader;
using Clock = std::chrono::steady_clock;

// The pixels given, repeated to fill the bitmap.
icon_reader::Bitmap bitmap(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels) {
  icon_reader::Bitmap out{width, height, {}};
  while (out.bits.size() < std::size_t{width} * height * 4)
    out.bits.insert(out.bits.end(), pixels.begin(), pixels.end());
  out.bits.resize(std::size_t{width} * height * 4);
  return out;
}

TEST(IconPixels, AlphaComesFromTheMaskOnlyWhenTheColoursHaveNone) {
  // Two pixels, blue-green-red order: mask clear on the first, set on the second.
  const auto mask = bitmap(2, 1, {0, 0, 0, 0, 255, 255, 255, 255});
  auto opaque = programs::icon_to_rgba({bitmap(2, 1, {1, 2, 3, 0, 4, 5, 6, 0}), mask});
  ASSERT_TRUE(opaque.has_value());
  EXPECT_EQ(opaque->rgba, (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 0}));

  auto kept = programs::icon_to_rgba({bitmap(2, 1, {1, 2, 3, 0, 4, 5, 6, 9}), mask});
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->rgba, (std::vector<std::uint8_t>{3, 2, 1, 0, 6, 5, 4, 9}));

  auto unmasked = programs::icon_to_rgba({bitmap(2, 1, {1, 2, 3, 0, 4, 5, 6, 0}), std::nullopt});
  ASSERT_TRUE(unmasked.has_value());
  EXPECT_EQ(unmasked->rgba, (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));

  EXPECT_FALSE(programs::icon_to_rgba({bitmap(257, 1, {0, 0, 0, 0}), mask}).has_value());
  icon_reader::Bitmap short_bits{4, 4, std::vector<std::uint8_t>(10)};
  EXPECT_FALSE(programs::icon_to_rgba({short_bits, std::nullopt}).has_value());
}

TEST(IconPixels, AMonochromeIconIsDrawnFromItsTwoMasks) {
  // 32 x 64 mask pixels: AND above XOR. Column 0: AND set, XOR clear; column 1: XOR set; column 2: neither.
  icon_reader::Bitmap mask{32, 64, std::vector<std::uint8_t>(32 * 64 * 4, 0)};
  for (std::uint32_t y = 0; y < 32; ++y) {
    std::fill_n(mask.bits.begin() + (y * 32 + 0) * 4, 4, 255);
    std::fill_n(mask.bits.begin() + ((y + 32) * 32 + 1) * 4, 4, 255);
  }
  auto image = programs::icon_to_rgba({std::nullopt, mask});
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 32u);
  EXPECT_EQ(image->height, 32u);
  auto pixel = [&](std::uint32_t x) {
    return std::vector<std::uint8_t>(image->rgba.begin() + x * 4, image->rgba.begin() + x * 4 + 4);
  };
  EXPECT_EQ(pixel(0), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(pixel(1), (std::vector<std::uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(2), (std::vector<std::uint8_t>{0, 0, 0, 255}));
  mask.height = 63;
  mask.bits.resize(32 * 63 * 4);
  EXPECT_FALSE(programs::icon_to_rgba({std::nullopt, mask}).has_value());
}

TEST(IconPixels, ARedPixelBecomesAPngDataUrl) {
  const std::vector<std::uint8_t> red{255, 0, 0, 255};
  auto url = programs::rgba_to_png_data_url(1, 1, red);
  ASSERT_TRUE(url.has_value());
  ASSERT_TRUE(url->starts_with(programs::data_url_prefix));
  auto png = ortavo::shell::base64_decode(std::string_view(*url).substr(programs::data_url_prefix.size()));
  ASSERT_TRUE(png.has_value());
  programs_test::expect_png(*png, 1, 1, red);
  EXPECT_FALSE(programs::rgba_to_png_data_url(0, 1, {}).has_value());
  EXPECT_FALSE(programs::rgba_to_png_data_url(2, 1, red).has_value());
}

// A cache whose clock and extraction the test holds.
class Cache : public host_test::TempFolder {
 protected:
  programs::IconCache make() {
    return programs::IconCache(
        [this](const std::filesystem::path& path, std::int32_t index, std::uint32_t size) {
          ++extractions;
          return icon_reader::read_icon_file(path, index, size);
        },
        [this] { return now; });
  }
  std::filesystem::path write(const std::string& name, const programs_test::Bytes& bytes) {
    const auto path = root() / name;
    host_test::write_file(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }
  void advance(std::chrono::milliseconds by) { now += by; }

  int extractions = 0;
  Clock::time_point now{std::chrono::hours(1)};
};

TEST_F(Cache, AnUnchangedFileIsExtractedOnceAndAChangedOneAgain) {
  auto cache = make();
  const auto path = write("app.exe", programs_test::two_group_executable());
  auto first = cache.program_icon_data_url(path, 0);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(extractions, 1);
  advance(std::chrono::hours(100));
  EXPECT_EQ(cache.program_icon_data_url(path, 0), first);
  EXPECT_EQ(extractions, 1);
  // The same location written another way.
  EXPECT_EQ(cache.program_icon_data_url(root().string() + "//app.exe", 0), first);
  EXPECT_EQ(extractions, 1);

  write("app.exe", programs_test::executable(
                       {{programs_test::rt_icon, {{1, programs_test::dib_icon(64, 9, 9, 9)}}},
                        {programs_test::rt_group_icon,
                         {{1, programs_test::icon_group({{64, programs_test::dib_icon(64, 9, 9, 9)}}, 1)}}}}));
  auto second = cache.program_icon_data_url(path, 0);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second, first);
  EXPECT_GT(extractions, 1);
}

TEST_F(Cache, AFailureIsTriedAgainOnlyAfterFiveWholeSeconds) {
  auto cache = make();
  const auto path = write("plain.exe", {'n', 'o', ' ', 'i', 'c', 'o', 'n'});
  EXPECT_FALSE(cache.program_icon_data_url(path, 0).has_value());
  const int after_first = extractions;
  ASSERT_GT(after_first, 0);
  advance(std::chrono::milliseconds(4999));
  EXPECT_FALSE(cache.program_icon_data_url(path, 0).has_value());
  EXPECT_EQ(extractions, after_first);
  advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(cache.program_icon_data_url(path, 0).has_value());
  EXPECT_EQ(extractions, 2 * after_first);
  // A clock that went back counts as no time at all.
  now -= std::chrono::hours(1);
  EXPECT_FALSE(cache.program_icon_data_url(path, 0).has_value());
  EXPECT_EQ(extractions, 2 * after_first);
}

TEST_F(Cache, AMissingFileLeavesNoEntry) {
  auto cache = make();
  EXPECT_FALSE(cache.program_icon_data_url(root() / "missing.exe", 0).has_value());
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(extractions, 0);
}

TEST_F(Cache, StoringThe513thLocationEmptiesTheMapFirst) {
  auto cache = make();
  const auto path = write("plain.exe", {'x'});
  for (std::int32_t index = 0; index < 512; ++index) (void)cache.program_icon_data_url(path, index);
  EXPECT_EQ(cache.size(), 512u);
  (void)cache.program_icon_data_url(path, 512);
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
