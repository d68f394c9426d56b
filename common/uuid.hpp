// Canonical UUID texts: 36 characters, "-" at 8, 13, 18 and 23, lower-case
// hexadecimal digits everywhere else. Upper case is never canonical: window
// labels and stored identifiers compare as plain text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ortavo::uuid {

using Bytes = std::array<std::uint8_t, 16>;

bool is_canonical(std::string_view);

// The canonical text of 16 bytes, as they stand.
std::string to_text(const Bytes&);

// A version-4 UUID from 16 random bytes: the version nibble set to 4, the
// variant bits to binary 10.
std::string v4_from_bytes(Bytes random);

// A fresh random version-4 UUID from the system's random source.
std::string random_v4();

}  // namespace ortavo::uuid
