// UTF-16 code-unit texts, as Windows keeps its proxy settings and registry
// strings: conversion from and to UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ortavo::utf16 {

// Ill-formed UTF-8 is read as U+FFFD, as text::to_valid_utf8 does.
std::u16string from_utf8(std::string_view text);

// None when a surrogate is unpaired: such units have no UTF-8 form.
std::optional<std::string> to_utf8(std::u16string_view units);

// Little-endian bytes, two per unit, and back (an odd byte count is refused).
std::string to_bytes_le(std::u16string_view units);
std::optional<std::u16string> from_bytes_le(std::string_view bytes);

}  // namespace ortavo::utf16
