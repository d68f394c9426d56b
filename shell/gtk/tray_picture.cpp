#include "shell/gtk/tray_picture.hpp"

#include <cstddef>
#include <cstring>

namespace ortavo::shell::gtk {

std::optional<TrayImage> decode_tray_png(std::span<const std::uint8_t> png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return std::nullopt;
  std::optional<TrayImage> image;
  const bool loaded =
      gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf && gdk_pixbuf_get_has_alpha(pixbuf) && gdk_pixbuf_get_n_channels(pixbuf) == 4 &&
      gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 && gdk_pixbuf_get_width(pixbuf) == 32 &&
      gdk_pixbuf_get_height(pixbuf) == 32) {
    const auto width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
    const auto height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    image.emplace();
    image->width = width;
    image->height = height;
    for (std::uint32_t row = 0; row < height; ++row) {
      const guchar* start = pixels + static_cast<std::ptrdiff_t>(row) * stride;
      image->rgba.insert(image->rgba.end(), start, start + width * 4);
    }
  } else if (!loaded) {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return image;
}

GdkPixbuf* pixbuf_from_tray_image(const TrayImage& image) {
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width), static_cast<int>(image.height));
  if (!pixbuf) return nullptr;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (std::uint32_t row = 0; row < image.height; ++row)
    std::memcpy(pixels + row * stride, image.rgba.data() + row * image.width * 4, image.width * 4);
  return pixbuf;
}

std::vector<std::uint8_t> argb_from_tray_image(const TrayImage& image) {
  std::vector<std::uint8_t> argb(image.rgba.size());
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    argb[i] = image.rgba[i + 3];
    argb[i + 1] = image.rgba[i];
    argb[i + 2] = image.rgba[i + 1];
    argb[i + 3] = image.rgba[i + 2];
  }
  return argb;
}

}  // namespace ortavo::shell::gtk
