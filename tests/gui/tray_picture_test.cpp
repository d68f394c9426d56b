// The tray picture's forms: the built-in PNG decoded, the pixbuf of the status icon and the ARGB pixmap of the
// StatusNotifierItem made from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "shell/gtk/tray_picture.hpp"

namespace {

using namespace ortavo::shell;

std::vector<std::uint8_t> built_in_png() {
  std::ifstream file(ORTAVO_TRAY_PNG, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(TrayPicture, TheBuiltInIconDecodesToRgbaRowsThatThePixbufHoldsAsTheyAre) {
  const auto png = built_in_png();
  ASSERT_FALSE(png.empty());
  auto image = gtk::decode_tray_png(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 32u);
  EXPECT_EQ(image->height, 32u);
  ASSERT_EQ(image->rgba.size(), 32u * 32u * 4u);
  EXPECT_TRUE(validate_tray_image(*image));

  GdkPixbuf* pixbuf = gtk::pixbuf_from_tray_image(*image);
  ASSERT_NE(pixbuf, nullptr);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (std::uint32_t row = 0; row < image->height; ++row) {
    const std::vector<std::uint8_t> held(pixels + row * stride, pixels + row * stride + image->width * 4);
    const std::vector<std::uint8_t> given(image->rgba.begin() + row * image->width * 4,
                                          image->rgba.begin() + (row + 1) * image->width * 4);
    ASSERT_EQ(held, given) << "row " << row;
  }
  g_object_unref(pixbuf);
}

TEST(TrayPicture, WhatIsNoPngDecodesToNothing) {
  const std::vector<std::uint8_t> text = {'n', 'o', ' ', 'p', 'n', 'g'};
  EXPECT_FALSE(gtk::decode_tray_png(text));
}

TEST(TrayPicture, ThePixmapPutsAlphaFirstInEveryPixel) {
  const TrayImage image{2, 1, {10, 20, 30, 40, 50, 60, 70, 80}};
  EXPECT_EQ(gtk::argb_from_tray_image(image), (std::vector<std::uint8_t>{40, 10, 20, 30, 80, 50, 60, 70}));
}

}  // namespace
