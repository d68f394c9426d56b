// Strict JSON reading and exact JSON writing.
//
// The reader is our own and builds nlohmann::json values; it keeps what the
// host's peers rely on: repeated members are reported (the later value wins), nesting
// is limited, only blank, tab, CR and LF may surround the document, a number
// that overflows a double is an error, and integers stay apart from other
// numbers. Non-negative integers that fit 64 bits are held as unsigned,
// negative ones that fit as signed (as nlohmann itself does); anything with a
// fraction or an exponent, or too large for 64 bits, is a double.
//
// The writers never use nlohmann's dump: doubles must come out in their
// shortest round-trip form with ".0" on whole values, and records such as the
// settings file keep their own field order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ortavo::json {

using Value = nlohmann::json;  // objects in std::map: members in ascending byte order

// A member repeated in one object. `object_pointer` is the JSON pointer of the
// object ("" for the root); each repeat is listed once.
struct Duplicate {
  std::string object_pointer;
  std::string member;
  friend bool operator==(const Duplicate&, const Duplicate&) = default;
};

struct Document {
  Value value;
  std::vector<Duplicate> duplicates;
};

struct ParseError {
  std::string message;  // the reader's own error text
};

inline constexpr std::size_t default_max_depth = 128;

std::expected<Document, ParseError> parse(std::string_view text, std::size_t max_depth = default_max_depth);

bool has_duplicate(const Document&, std::string_view object_pointer, std::string_view member);
bool has_duplicate(const std::vector<Duplicate>&, std::string_view object_pointer, std::string_view member);

// A member name as one JSON pointer token: "~" as "~0", "/" as "~1".
void append_pointer_token(std::string& pointer, std::string_view member);

// The repeats inside the member `key` of the root object, with pointers
// relative to that member's value ("" for the value itself).
std::vector<Duplicate> duplicates_within(const std::vector<Duplicate>&, std::string_view key);

// Compact, no white space; object members in byte order; doubles by write_double.
std::string write(const Value&);
// The same, appended to `out` without a text of its own in between.
void append(std::string& out, const Value&);
// At least as many bytes as write() makes of the value: reserved first, the
// text is written without moving.
std::size_t write_bound(const Value&);

// Two spaces per level, one member or element per line, ": " after a key, LF
// line ends, no final line break; empty objects and arrays stay "{}" and "[]".
std::string write_pretty(const Value&);

// Shortest text that reads back to the same double. Plain decimal while the
// decimal point falls within 16 digits left of and 5 digits right of the first
// digit (1e-5 is "0.00001", 1e15 is "1000000000000000.0"); otherwise
// scientific with a lower-case "e", no "+" and no padding ("1e-6", "1e16",
// "1.5e300"). Whole values keep ".0" ("100.0", "0.0", "-0.0"); a value that is
// not finite is "null".
std::string write_double(double);

// What the writers refuse a member name or string with when it is not UTF-8.
inline constexpr std::string_view invalid_utf8_text = "a string is not valid UTF-8";

// Every member name and string in the value is well-formed UTF-8; otherwise
// invalid_utf8_text. The writers themselves write bytes as they are.
std::expected<void, std::string> check_utf8(const Value&);

// A JSON string literal: '"', '\\' and control characters escaped (\b \f \n \r
// \t, others as \u00XX); every other byte, UTF-8 included, as is.
std::string quote(std::string_view);
void append_quoted(std::string& out, std::string_view);

// How a value is described in decoding failures ("invalid type: {}, expected
// {}"): `string "x"`, "integer `5`", "floating point `1.5`", "boolean `true`",
// "null", "map", "sequence".
std::string describe(const Value&);

// Member accessors for sorted and ordered values alike.

// The text of the member `key`; null when the value is no object, or the
// member is missing or no string.
template <class Json>
const typename Json::string_t* find_text(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return &found->template get_ref<const typename Json::string_t&>();
}

// The same text, empty where find_text finds none.
template <class Json>
std::string text_member(const Json& object, const char* key) {
  const auto* text = find_text(object, key);
  return text ? *text : std::string();
}

// A JSON integer that is not negative (and so fits 64 unsigned bits).
template <class Json>
std::optional<std::uint64_t> non_negative_integer(const Json& value) {
  if (value.is_number_unsigned()) return value.template get<std::uint64_t>();
  if (value.is_number_integer() && value.template get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.template get<std::int64_t>());
  return std::nullopt;
}

// The member `key` as such an integer; none when the value is no object or
// the member is missing.
template <class Json>
std::optional<std::uint64_t> non_negative_member(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  return non_negative_integer(*found);
}

enum class Layout { compact, pretty };

// Writes one object field by field, in the order the caller gives. Nested
// values are written as write() or write_pretty() would write them.
class RecordWriter {
 public:
  explicit RecordWriter(Layout layout = Layout::compact);

  RecordWriter& field(std::string_view key, const Value& value);
  // A value that is already JSON text, such as a nested record from another
  // RecordWriter (compact), written as given.
  RecordWriter& raw_field(std::string_view key, std::string_view json_text);

  // The finished object; the writer is spent afterwards.
  std::string finish();

 private:
  void open_field(std::string_view key);

  Layout layout_;
  std::string out_;
  bool empty_ = true;
};

// Elements that are already JSON text, such as records from RecordWriter (compact), as one compact array.
std::string array_of_texts(const std::vector<std::string>& element_texts);

}  // namespace ortavo::json
