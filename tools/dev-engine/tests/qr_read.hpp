// Reads a QR matrix as the engine hands it out ("1" dark, "0" light, row by row) the way a phone's camera would:
// drawn with a quiet zone and scanned by zbar. Nullopt when no symbol is found in it.
#pragma once

#include <zbar.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ortavo::dev_engine::test {

inline std::optional<std::string> read_qr(int size, const std::string& modules) {
    // Its C interface sits in a namespace of its own when included from C++.
    using namespace zbar;
    constexpr int scale = 4, quiet = 4;
    if (size <= 0 || modules.size() != static_cast<std::size_t>(size) * static_cast<std::size_t>(size))
        return std::nullopt;
    const int side = (size + 2 * quiet) * scale;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 255);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int mx = x / scale - quiet, my = y / scale - quiet;
            if (mx >= 0 && my >= 0 && mx < size && my < size &&
                modules[static_cast<std::size_t>(my * size + mx)] == '1')
                pixels[static_cast<std::size_t>(y * side + x)] = 0;
        }
    std::unique_ptr<zbar_image_scanner_t, decltype(&zbar_image_scanner_destroy)> scanner(zbar_image_scanner_create(),
                                                                                         &zbar_image_scanner_destroy);
    // Only QR symbols: a bar code read out of the modules' pattern would be a false answer.
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    std::unique_ptr<zbar_image_t, decltype(&zbar_image_destroy)> image(zbar_image_create(), &zbar_image_destroy);
    zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image.get(), static_cast<unsigned>(side), static_cast<unsigned>(side));
    zbar_image_set_data(image.get(), pixels.data(), pixels.size(), nullptr);
    if (zbar_scan_image(scanner.get(), image.get()) <= 0) return std::nullopt;
    const zbar_symbol_t* symbol = zbar_image_first_symbol(image.get());
    if (!symbol) return std::nullopt;
    return std::string(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
}

}  // namespace ortavo::dev_engine::test
