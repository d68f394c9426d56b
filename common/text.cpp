#include "common/text.hpp"

#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <optional>

#include <locale.h>

namespace ortavo::text {
namespace {

struct Decoded {
  char32_t code;
  std::size_t length;
};

// The next well-formed character at `at`, or nothing when the bytes there are ill-formed.
std::optional<Decoded> decode_at(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(at);
  if (b0 < 0x80) return Decoded{b0, 1};
  std::size_t length;
  char32_t code;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    code = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;   // overlong
    if (b0 == 0xED) high = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    code = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;   // overlong
    if (b0 == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return std::nullopt;
  }
  if (at + length > s.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(at + i);
    if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return std::nullopt;
    code = (code << 6) | (b & 0x3F);
  }
  return Decoded{code, length};
}

std::optional<Decoded> decode_before(std::string_view s, std::size_t end) {
  // A character is at most four bytes; try the shortest start that decodes to exactly `end`.
  for (std::size_t back = 1; back <= 4 && back <= end; ++back) {
    auto d = decode_at(s, end - back);
    if (d && d->length == back) return d;
  }
  return std::nullopt;
}

// The C library's case tables for all of Unicode, whatever the process's own locale says.
locale_t unicode_locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

std::string lower_case_full(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const locale_t locale = unicode_locale();
  for (std::size_t at = 0; at < s.size();) {
    auto d = decode_at(s, at);
    char32_t c = d ? d->code : U'\uFFFD';
    at += d ? d->length : 1;
    if (c == U'\u0130') {
      out += "i\xCC\x87";
      continue;
    }
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    } else if (locale != static_cast<locale_t>(0)) {
      c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
    }
    append_utf8(out, c);
  }
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

bool is_valid_utf8(std::string_view s) {
  // Most texts are ASCII: eight bytes at a time until the first that is not.
  std::size_t at = 0;
  for (; at + 8 <= s.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + at, 8);
    if (word & 0x8080808080808080u) break;
  }
  while (at < s.size()) {
    auto d = decode_at(s, at);
    if (!d) return false;
    at += d->length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t at = 0; at < s.size();) {
    if (auto d = decode_at(s, at)) {
      out.append(s.substr(at, d->length));
      at += d->length;
    } else {
      out += "\xEF\xBF\xBD";
      ++at;
    }
  }
  return out;
}

std::size_t utf16_length(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < s.size();) {
    auto d = decode_at(s, at);
    if (d) {
      units += d->code >= 0x10000 ? 2 : 1;
      at += d->length;
    } else {
      units += 1;
      ++at;
    }
  }
  return units;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space_end(std::string_view s) {
  while (!s.empty()) {
    auto d = decode_before(s, s.size());
    if (!d || !is_white_space(d->code)) break;
    s.remove_suffix(d->length);
  }
  return s;
}

std::string_view trim_white_space(std::string_view s) {
  while (!s.empty()) {
    auto d = decode_at(s, 0);
    if (!d || !is_white_space(d->code)) break;
    s.remove_prefix(d->length);
  }
  return trim_white_space_end(s);
}

}  // namespace ortavo::text
