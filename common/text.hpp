// UTF-8 text helpers: validity, UTF-16 length, Unicode white-space trimming.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ortavo::text {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view);

// Every ill-formed sequence replaced by U+FFFD, as Windows and most readers do.
std::string to_valid_utf8(std::string_view);

// UTF-16 code units the text takes: one per character of the Basic
// Multilingual Plane, two above it. An ill-formed sequence counts as one
// U+FFFD, so the count matches the text after to_valid_utf8.
std::size_t utf16_length(std::string_view);

// Characters with the Unicode White_Space property.
bool is_white_space(char32_t);

// The text without White_Space characters at either end.
std::string_view trim_white_space(std::string_view);
std::string_view trim_white_space_end(std::string_view);

}  // namespace ortavo::text
