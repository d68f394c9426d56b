// The QR symbol of a text as the engine hands it to the client: its size in modules and its modules row by row,
// "1" for dark and "0" for light.
#pragma once

#include <optional>
#include <string>

namespace ortavo::dev_engine::demo {

struct QrMatrix {
    int size = 0;
    std::string modules;
};

// None when the text does not fit a symbol.
std::optional<QrMatrix> qr_matrix(const std::string& text);

}  // namespace ortavo::dev_engine::demo
