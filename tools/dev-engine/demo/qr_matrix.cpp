#include "tools/dev-engine/demo/qr_matrix.hpp"

#include <memory>

#include <qrencode.h>

namespace ortavo::dev_engine::demo {

std::optional<QrMatrix> qr_matrix(const std::string& text) {
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M),
                                                         &QRcode_free);
    if (!code || code->width <= 0) return std::nullopt;
    QrMatrix matrix{code->width, {}};
    const auto cells = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
    matrix.modules.reserve(cells);
    // The library's lowest bit of each byte is the module's colour; the others are its own bookkeeping.
    for (std::size_t i = 0; i < cells; ++i) matrix.modules.push_back((code->data[i] & 1) != 0 ? '1' : '0');
    return matrix;
}

}  // namespace ortavo::dev_engine::demo
