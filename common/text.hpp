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
// The character's UTF-8 bytes appended (the caller passes a scalar value).
inline void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}
// Every character mapped to lower case (Unicode's simple mapping as the C
// library has it, and the one unconditional full mapping, U+0130 to "i" with
// a combining dot); an ill-formed byte becomes U+FFFD.
std::string lower_case_full(std::string_view);
// ASCII letters A to Z lower-cased, every other byte unchanged.
std::string ascii_lower(std::string_view);

}  // namespace ortavo::text
