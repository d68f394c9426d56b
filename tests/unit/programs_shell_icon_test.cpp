// The shell's icon extraction hands every icon over at the size asked for: the nearest image of the file,
// scaled by area, its colour weighted by alpha and its masks kept to clear or set.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/shell_icon.hpp"
#include "programs_fixtures.hpp"
#include "tests/support/scratch.hpp"

namespace {

namespace icon_reader = ortavo::platform::icon_reader;
namespace shell_icon = ortavo::platform::shell_icon;
using Pixels = std::vector<std::uint8_t>;

icon_reader::Bitmap bitmap(std::uint32_t width, std::uint32_t height, Pixels bits) {
  return icon_reader::Bitmap{width, height, std::move(bits)};
}

Pixels pixel_at(const icon_reader::Bitmap& b, std::uint32_t x, std::uint32_t y) {
  const auto at = (std::size_t{y} * b.width + x) * 4;
  return Pixels(b.bits.begin() + static_cast<std::ptrdiff_t>(at), b.bits.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

TEST(ShellIcon, ScalesColourByAreaWithClearPixelsLendingNoColour) {
  // Blue, green, red, alpha: one opaque red pixel among three clear black ones becomes one quarter-opaque red.
  const icon_reader::IconBitmaps quarter{bitmap(2, 2, {0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                                         bitmap(2, 2, Pixels(16, 0))};
  auto one = shell_icon::scale(quarter, 1);
  ASSERT_TRUE(one.color && one.mask);
  EXPECT_EQ(one.color->bits, (Pixels{0, 0, 255, 64}));
  EXPECT_EQ(one.mask->bits, (Pixels{0, 0, 0, 0}));

  // Up: each pixel of a 2 x 2 icon becomes a 3 x 3 block of a 6 x 6 one.
  auto up = shell_icon::scale(quarter, 6);
  ASSERT_TRUE(up.color);
  EXPECT_EQ(up.color->width, 6u);
  EXPECT_EQ(up.color->bits.size(), 6u * 6u * 4u);
  EXPECT_EQ(pixel_at(*up.color, 2, 2), (Pixels{0, 0, 255, 255}));
  EXPECT_EQ(pixel_at(*up.color, 3, 2), (Pixels{0, 0, 0, 0}));

  // An icon already of the size comes back as it is.
  EXPECT_EQ(shell_icon::scale(quarter, 2), quarter);
}

TEST(ShellIcon, WithoutAlphaTheMaskDecidesAndScalesToClearOrSet) {
  // No alpha anywhere: colours average alike and stay without alpha; the mask (255 = clear) keeps 0 or 255 by the
  // larger share of its area.
  Pixels colours, mask;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t v = i < 3 ? 200 : 0;
    colours.insert(colours.end(), {v, v, v, 0});
    mask.insert(mask.end(), 4, i < 3 ? 0 : 255);
  }
  auto one = shell_icon::scale({bitmap(2, 2, colours), bitmap(2, 2, mask)}, 1);
  ASSERT_TRUE(one.color && one.mask);
  EXPECT_EQ(one.color->bits, (Pixels{150, 150, 150, 0}));
  EXPECT_EQ(one.mask->bits, (Pixels{0, 0, 0, 0}));
}

TEST(ShellIcon, AMonochromeIconScalesBothOfItsMasks) {
  // 2 x 2: the AND mask above (all set), the XOR mask below (all clear); scaled to 4 x 4 it is 4 wide, 8 high.
  Pixels bits(16, 255);
  bits.insert(bits.end(), 16, 0);
  auto scaled = shell_icon::scale({std::nullopt, bitmap(2, 4, bits)}, 4);
  ASSERT_TRUE(scaled.mask && !scaled.color);
  EXPECT_EQ(scaled.mask->width, 4u);
  EXPECT_EQ(scaled.mask->height, 8u);
  EXPECT_EQ(pixel_at(*scaled.mask, 3, 3), (Pixels{255, 255, 255, 255}));
  EXPECT_EQ(pixel_at(*scaled.mask, 0, 4), (Pixels{0, 0, 0, 0}));
}

TEST(ShellIcon, ExtractsAFilesNearestImageAtTheSizeAskedFor) {
  test_support::ScratchFolder folder;
  const auto path = folder.path() / "two.exe";
  const auto file = programs_test::two_group_executable();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // Group 9 holds only a 32-pixel blue image: asked for 64 it comes at 64, still blue.
  auto icon = shell_icon::extract(path, 1, 64);
  ASSERT_TRUE(icon && icon->color);
  EXPECT_EQ(icon->color->width, 64u);
  EXPECT_EQ(icon->color->height, 64u);
  EXPECT_EQ(pixel_at(*icon->color, 63, 63), (Pixels{255, 0, 0, 255}));
  EXPECT_FALSE(shell_icon::extract(folder.path() / "missing.exe", 0, 64).has_value());
}

}  // namespace
