#include "common/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>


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
      out += quote(*key);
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
    case Value::value_t::string: out += quote(v.get_ref<const std::string&>()); return;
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
  for (const auto& d : doc.duplicates) {
    if (d.object_pointer == object_pointer && d.member == member) return true;
  }
  return false;
}

std::string write(const Value& v) {
  std::string out;
  write_to(out, v, -1);
  return out;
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

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[(c >> 4) & 0xF];
          out += hex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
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

}  // namespace ortavo::json
