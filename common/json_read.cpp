// The strict JSON reader: one pass over the text, straight into nlohmann
// values, with the rules the header lists. Frames, answers and events all
// pass through here, so the common shapes (plain ASCII strings, short
// integers) take the shortest road.
#include "common/json.hpp"
#include "common/text.hpp"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace ortavo::json {
namespace {

// How the reader reached the container it is in: a member's name or an
// element's index. Only a repeated member turns the path into a pointer.
// How much of an out-of-range number its error text quotes.
constexpr std::size_t quoted_literal_limit = 32;

struct Step {
  const std::string* member = nullptr;
  std::size_t index = 0;
};

class Reader {
 public:
  Reader(std::string_view text, Document& doc, std::size_t max_depth)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), doc_(doc), max_depth_(max_depth) {}

  std::string error;

  bool document() {
    skip_blanks();
    if (!value(doc_.value)) return false;
    skip_blanks();
    if (p_ != end_) return fail("unexpected text after the value");
    return true;
  }

 private:
  bool fail(std::string_view what) {
    error = "syntax error at byte " + std::to_string(p_ - begin_) + ": " + std::string(what);
    return false;
  }

  void skip_blanks() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
      return fail("invalid literal");
    p_ += word.size();
    return true;
  }

  bool value(Value& out) {
    if (p_ == end_) return fail("expected a value, found the end of the text");
    switch (*p_) {
      case '{': return object(out);
      case '[': return array(out);
      case '"':
        // Read straight into the value: a string moved in afterwards could
        // leave a copy of a secret behind in the reader's own buffer.
        out = Value::string_t();
        return string(out.get_ref<Value::string_t&>());
      case 't': out = true; return literal("true");
      case 'f': out = false; return literal("false");
      case 'n': out = nullptr; return literal("null");
      default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return number(out);
        return fail("expected a value");
    }
  }

  // Steps into a container at its opening bracket.
  bool enter() {
    if (depth_ >= max_depth_) {
      error = "nesting deeper than " + std::to_string(max_depth_) + " levels";
      return false;
    }
    ++depth_;
    ++p_;
    skip_blanks();
    return true;
  }

  // True when the container ends here, at `close`, and steps out of it.
  bool leave(char close) {
    if (p_ == end_ || *p_ != close) return false;
    ++p_;
    --depth_;
    return true;
  }

  // After a member or an element: a comma and another one, or the end of the
  // container. `more` tells which; false on anything else.
  bool after_item(char close, bool& more, std::string_view expected) {
    skip_blanks();
    if (p_ != end_ && *p_ == ',') {
      ++p_;
      skip_blanks();
      more = true;
      return true;
    }
    more = false;
    return leave(close) || fail(expected);
  }

  bool object(Value& out) {
    if (!enter()) return false;
    out = Value::object();
    auto& members = out.get_ref<Value::object_t&>();
    if (leave('}')) return true;
    for (bool more = true; more;) {
      if (p_ == end_ || *p_ != '"') return fail("expected a member name");
      std::string name;
      if (!string(name)) return false;
      skip_blanks();
      if (p_ == end_ || *p_ != ':') return fail("expected ':' after a member name");
      ++p_;
      skip_blanks();
      // One search both finds a repeat and makes the slot; a repeated
      // member's later value replaces the earlier one.
      auto [slot, inserted] = members.try_emplace(std::move(name));
      if (!inserted) doc_.duplicates.push_back({pointer(), slot->first});
      path_.push_back({&slot->first, 0});
      const bool ok = value(slot->second);
      path_.pop_back();
      if (!ok || !after_item('}', more, "expected ',' or '}' after an object member")) return false;
    }
    return true;
  }

  bool array(Value& out) {
    if (!enter()) return false;
    out = Value::array();
    auto& elements = out.get_ref<Value::array_t&>();
    if (leave(']')) return true;
    for (bool more = true; more;) {
      path_.push_back({nullptr, elements.size()});
      elements.emplace_back();
      const bool ok = value(elements.back());
      path_.pop_back();
      if (!ok || !after_item(']', more, "expected ',' or ']' after an array element")) return false;
    }
    return true;
  }

  // The JSON pointer of the object being read.
  std::string pointer() const {
    std::string out;
    for (const Step& step : path_) {
      out += '/';
      if (!step.member) {
        out += std::to_string(step.index);
        continue;
      }
      append_pointer_token(out, *step.member);
    }
    return out;
  }

  bool string(std::string& out) {
    ++p_;  // the opening quote
    // Plain printable ASCII up to the closing quote is taken as it stands.
    const char* run = p_;
    while (run != end_ && *run != '"' && *run != '\\' && static_cast<unsigned char>(*run) >= 0x20 &&
           static_cast<unsigned char>(*run) < 0x80)
      ++run;
    // Escapes and UTF-8 only shrink on reading, so room for the raw rest
    // keeps the text in one buffer while it grows: it never leaves a freed
    // copy behind.
    if (run == end_ || *run != '"') out.reserve(raw_string_length());
    out.assign(p_, run);
    p_ = run;
    for (;;) {
      if (p_ == end_) return fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (!escape(out)) return false;
        continue;
      }
      if (c < 0x20) return fail("control character in a string");
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++p_;
        continue;
      }
      const std::size_t length = utf8_sequence();
      if (length == 0) return fail("ill-formed UTF-8 in a string");
      out.append(p_, length);
      p_ += length;
    }
  }

  // The raw bytes from p_ to the string's closing quote (or the end).
  std::size_t raw_string_length() const {
    const char* at = p_;
    while (at != end_ && *at != '"') at += (*at == '\\' && end_ - at > 1) ? 2 : 1;
    return static_cast<std::size_t>(at - p_);
  }

  // The length of the well-formed UTF-8 sequence at p_, or 0.
  std::size_t utf8_sequence() const {
    const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(p_[i]); };
    const std::size_t left = static_cast<std::size_t>(end_ - p_);
    const unsigned char lead = byte(0);
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return 0;
    }
    if (left < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
      if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
  }

  bool escape(std::string& out) {
    if (end_ - p_ < 2) return fail("unterminated string");
    const char kind = p_[1];
    p_ += 2;
    switch (kind) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: p_ -= 2; return fail("invalid escape in a string");
    }
    std::uint32_t code = 0;
    if (!hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return fail("lone low surrogate escape in a string");
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return fail("high surrogate escape without its low half");
      p_ += 2;
      if (!hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("high surrogate escape without its low half");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, code);
    return true;
  }

  bool hex4(std::uint32_t& code) {
    if (end_ - p_ < 4) return fail("short \\u escape in a string");
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = p_[i];
      std::uint32_t digit;
      if (c >= '0' && c <= '9')
        digit = static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return fail("invalid \\u escape in a string");
      code = code * 16 + digit;
    }
    p_ += 4;
    return true;
  }

  static void append_utf8(std::string& out, std::uint32_t code) { ortavo::text::append_utf8(out, code); }

  static bool is_digit(const char* at, const char* end) { return at != end && *at >= '0' && *at <= '9'; }

  bool number(Value& out) {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (!is_digit(p_, end_)) return fail("expected a digit");
    if (*p_ == '0') {
      ++p_;
      if (is_digit(p_, end_)) return fail("leading zero in a number");
    } else {
      while (is_digit(p_, end_)) ++p_;
    }
    bool integer = true;
    if (p_ != end_ && *p_ == '.') {
      integer = false;
      ++p_;
      if (!is_digit(p_, end_)) return fail("expected a digit after the decimal point");
      while (is_digit(p_, end_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integer = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!is_digit(p_, end_)) return fail("expected a digit in the exponent");
      while (is_digit(p_, end_)) ++p_;
    }
    // Integers that fit 64 bits stay integers: unsigned when not negative.
    if (integer) {
      if (negative) {
        std::int64_t v;
        auto [end, ec] = std::from_chars(start, p_, v);
        if (ec == std::errc() && end == p_) {
          out = v;
          return true;
        }
      } else {
        std::uint64_t v;
        auto [end, ec] = std::from_chars(start, p_, v);
        if (ec == std::errc() && end == p_) {
          out = v;
          return true;
        }
      }
    }
    double v;
    auto [end, ec] = std::from_chars(start, p_, v);
    if (ec == std::errc::result_out_of_range) v = out_of_range(start);
    if (!std::isfinite(v)) {
      // The literal's head is enough to find it; a peer's megabyte of digits
      // must not become a megabyte of error text.
      const std::string_view literal(start, static_cast<std::size_t>(p_ - start));
      error = "number out of range: " + std::string(literal.substr(0, quoted_literal_limit));
      if (literal.size() > quoted_literal_limit) error += "...";
      return false;
    }
    out = v;
    return true;
  }

  // A number beyond a double's range either way: what the C library makes of
  // it, infinite when too large, zero or subnormal when too small.
  double out_of_range(const char* start) const {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (!c_locale) return HUGE_VAL;  // refused as out of range
    const std::string text(start, p_);
    return strtod_l(text.c_str(), nullptr, c_locale);
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  Document& doc_;
  std::size_t max_depth_;
  std::size_t depth_ = 0;
  std::vector<Step> path_;
};

}  // namespace

std::expected<Document, ParseError> parse(std::string_view text, std::size_t max_depth) {
  // Neither a byte-order mark nor a NUL byte is JSON; both get their own text.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected(ParseError{"byte-order mark before the value"});
  }
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected(ParseError{"NUL byte at offset " + std::to_string(nul)});
  }
  Document doc;
  Reader reader(text, doc, max_depth);
  try {
    if (!reader.document()) return std::unexpected(ParseError{std::move(reader.error)});
  } catch (const std::exception& error) {  // memory exhausted: nothing is thrown past the reader
    return std::unexpected(ParseError{error.what()});
  }
  return doc;
}

}  // namespace ortavo::json
