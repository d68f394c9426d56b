#include "common/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "common/text.hpp"

namespace ortavo::json {
namespace {

void write_to(std::string& out, const Value& v, int indent);

void write_newline(std::string& out, int indent) {
  out += '\n';
  out.append(static_cast<std::size_t>(indent) * 2, ' ');
}

template <class Each>
void write_container(std::string& out, char open, char close, std::size_t size, int indent, Each each) {
  out += open;
  if (size == 0) {
    out += close;
    return;
  }
  bool first = true;
  each([&](const std::string* key, const Value& member) {
    if (!first) out += ',';
    first = false;
    if (indent >= 0) write_newline(out, indent + 1);
    if (key) {
      append_quoted(out, *key);
      out += indent >= 0 ? ": " : ":";
    }
    write_to(out, member, indent >= 0 ? indent + 1 : -1);
  });
  if (indent >= 0) write_newline(out, indent);
  out += close;
}

// indent < 0 writes compact.
void write_to(std::string& out, const Value& v, int indent) {
  switch (v.type()) {
    case Value::value_t::object:
      write_container(out, '{', '}', v.size(), indent, [&](auto emit) {
        for (const auto& [key, member] : v.get_ref<const Value::object_t&>()) emit(&key, member);
      });
      return;
    case Value::value_t::array:
      write_container(out, '[', ']', v.size(), indent, [&](auto emit) {
        for (const auto& member : v.get_ref<const Value::array_t&>()) emit(nullptr, member);
      });
      return;
    case Value::value_t::string: append_quoted(out, v.get_ref<const std::string&>()); return;
    case Value::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    case Value::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return;
    case Value::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return;
    case Value::value_t::number_float: out += write_double(v.get<double>()); return;
    case Value::value_t::null:
    case Value::value_t::binary:
    case Value::value_t::discarded: out += "null"; return;
  }
}

}  // namespace

bool has_duplicate(const Document& doc, std::string_view object_pointer, std::string_view member) {
  return has_duplicate(doc.duplicates, object_pointer, member);
}

bool has_duplicate(const std::vector<Duplicate>& duplicates, std::string_view object_pointer, std::string_view member) {
  for (const auto& d : duplicates) {
    if (d.object_pointer == object_pointer && d.member == member) return true;
  }
  return false;
}

void append_pointer_token(std::string& pointer, std::string_view member) {
  for (char c : member) {
    if (c == '~')
      pointer += "~0";
    else if (c == '/')
      pointer += "~1";
    else
      pointer += c;
  }
}

std::vector<Duplicate> duplicates_within(const std::vector<Duplicate>& duplicates, std::string_view key) {
  std::string prefix = "/";
  append_pointer_token(prefix, key);
  std::vector<Duplicate> within;
  for (const auto& d : duplicates) {
    const std::string_view pointer = d.object_pointer;
    if (!pointer.starts_with(prefix)) continue;
    const std::string_view rest = pointer.substr(prefix.size());
    if (!rest.empty() && rest.front() != '/') continue;  // a sibling whose name merely begins with the key
    within.push_back({std::string(rest), d.member});
  }
  return within;
}

std::string write(const Value& v) {
  std::string out;
  write_to(out, v, -1);
  return out;
}

void append(std::string& out, const Value& v) { write_to(out, v, -1); }

std::size_t write_bound(const Value& v) {
  // A byte of a string is at most six escaped (\u00XX); a number at most 32
  // bytes; a member or element adds a comma, a member's name its colon.
  switch (v.type()) {
    case Value::value_t::string: return 2 + 6 * v.get_ref<const std::string&>().size();
    case Value::value_t::object: {
      std::size_t n = 2;
      for (const auto& [key, member] : v.get_ref<const Value::object_t&>())
        n += 4 + 6 * key.size() + write_bound(member);
      return n;
    }
    case Value::value_t::array: {
      std::size_t n = 2;
      for (const auto& element : v.get_ref<const Value::array_t&>()) n += 1 + write_bound(element);
      return n;
    }
    default: return 32;
  }
}

std::string write_pretty(const Value& v) {
  std::string out;
  write_to(out, v, 0);
  return out;
}

std::string write_double(double d) {
  if (!std::isfinite(d)) return "null";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  if (ec != std::errc{}) return "null";  // cannot happen with this buffer
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));

  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  auto e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  auto exp_text = sci.substr(e_at + 1);
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  // kk: where the decimal point falls, counted from the first digit; value = 0.digits * 10^kk.
  const int n = static_cast<int>(digits.size());
  const int kk = exponent + 1;
  const int k = kk - n;
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits.front();
    if (n > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

std::expected<void, std::string> check_utf8(const Value& v) {
  const auto refused = [] { return std::unexpected(std::string(invalid_utf8_text)); };
  switch (v.type()) {
    case Value::value_t::string:
      if (!text::is_valid_utf8(v.get_ref<const std::string&>())) return refused();
      return {};
    case Value::value_t::object:
      for (const auto& [key, member] : v.get_ref<const Value::object_t&>()) {
        if (!text::is_valid_utf8(key)) return refused();
        if (auto checked = check_utf8(member); !checked) return checked;
      }
      return {};
    case Value::value_t::array:
      for (const auto& element : v.get_ref<const Value::array_t&>())
        if (auto checked = check_utf8(element); !checked) return checked;
      return {};
    default: return {};
  }
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted(out, text);
  return out;
}

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  // Runs of bytes that need no escape go in whole: long texts (icons as data URLs) are mostly one run.
  std::size_t run = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const char* escape = nullptr;
    switch (c) {
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      case '\b': escape = "\\b"; break;
      case '\f': escape = "\\f"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\t': escape = "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) continue;
    }
    out.append(text, run, at - run);
    run = at + 1;
    if (escape) {
      out += escape;
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[(c >> 4) & 0xF];
      out += hex[c & 0xF];
    }
  }
  out.append(text, run);
  out += '"';
}

std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::value_t::object: return "map";
    case Value::value_t::array: return "sequence";
    case Value::value_t::string: return "string " + quote(v.get_ref<const std::string&>());
    case Value::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Value::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Value::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Value::value_t::number_float: return "floating point `" + write_double(v.get<double>()) + "`";
    default: return "null";
  }
}

RecordWriter::RecordWriter(Layout layout) : layout_(layout), out_("{") {}

void RecordWriter::open_field(std::string_view key) {
  if (!empty_) out_ += ',';
  empty_ = false;
  if (layout_ == Layout::pretty) write_newline(out_, 1);
  out_ += quote(key);
  out_ += layout_ == Layout::pretty ? ": " : ":";
}

RecordWriter& RecordWriter::field(std::string_view key, const Value& value) {
  open_field(key);
  write_to(out_, value, layout_ == Layout::pretty ? 1 : -1);
  return *this;
}

RecordWriter& RecordWriter::raw_field(std::string_view key, std::string_view json_text) {
  open_field(key);
  out_ += json_text;
  return *this;
}

std::string RecordWriter::finish() {
  if (layout_ == Layout::pretty && !empty_) out_ += '\n';
  out_ += '}';
  return std::move(out_);
}

std::string array_of_texts(const std::vector<std::string>& element_texts) {
  std::size_t size = 2;
  for (const auto& element : element_texts) size += element.size() + 1;
  std::string out;
  out.reserve(size);
  out += '[';
  for (const auto& element : element_texts) {
    if (out.size() > 1) out += ',';
    out += element;
  }
  out += ']';
  return out;
}

}  // namespace ortavo::json
