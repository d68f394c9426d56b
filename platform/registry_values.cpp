// Typed values and their bytes as Windows stores them.
#include "platform/registry.hpp"

#include "common/text.hpp"
#include "common/utf16.hpp"

namespace ortavo::platform::registry {

RegValue RegValue::text(std::string_view value) { return {ValueType::sz, std::string(value)}; }
RegValue RegValue::expand_text(std::string_view value) { return {ValueType::expand_sz, std::string(value)}; }

RegValue RegValue::dword(std::uint32_t value) {
  std::string data;
  for (int i = 0; i < 4; ++i) data += static_cast<char>(value >> (8 * i));
  return {ValueType::dword, data};
}

RegValue RegValue::qword(std::uint64_t value) {
  std::string data;
  for (int i = 0; i < 8; ++i) data += static_cast<char>(value >> (8 * i));
  return {ValueType::qword, data};
}

RegValue RegValue::binary(std::string_view bytes) { return {ValueType::binary, std::string(bytes)}; }

RegValue RegValue::multi_text(const std::vector<std::string>& values) {
  std::string data;
  for (const auto& v : values) {
    data += v;
    data += '\0';
  }
  return {ValueType::multi_sz, data};
}

std::optional<std::string> RegValue::as_text() const {
  if (type != ValueType::sz && type != ValueType::expand_sz) return std::nullopt;
  return data;
}

namespace {

template <class T>
std::optional<T> little_endian(const RegValue& v, ValueType type) {
  if (v.type != type || v.data.size() != sizeof(T)) return std::nullopt;
  T out = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) out |= static_cast<T>(static_cast<unsigned char>(v.data[i])) << (8 * i);
  return out;
}

}  // namespace

std::optional<std::uint32_t> RegValue::as_dword() const {
  return little_endian<std::uint32_t>(*this, ValueType::dword);
}
std::optional<std::uint64_t> RegValue::as_qword() const {
  return little_endian<std::uint64_t>(*this, ValueType::qword);
}

std::optional<std::vector<std::string>> RegValue::as_multi_text() const {
  if (type != ValueType::multi_sz) return std::nullopt;
  std::vector<std::string> out;
  std::string_view rest = data;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    out.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

std::size_t RegValue::windows_size() const {
  if (raw) return data.size();
  switch (type) {
    case ValueType::sz:
    case ValueType::expand_sz: return (text::utf16_length(data) + 1) * 2;
    case ValueType::multi_sz: return (text::utf16_length(data) + 1) * 2;  // each text's NUL is in `data`
    default: return data.size();
  }
}

std::string RegValue::windows_bytes() const {
  if (raw) return data;
  switch (type) {
    case ValueType::sz:
    case ValueType::expand_sz:
    case ValueType::multi_sz: return utf16::to_bytes_le(utf16::from_utf8(data)) + std::string(2, '\0');
    default: return data;
  }
}

RegValue RegValue::from_windows(std::uint32_t type, std::string_view bytes) {
  const RegValue stored{static_cast<ValueType>(type), std::string(bytes), true};
  std::optional<RegValue> typed;
  switch (static_cast<ValueType>(type)) {
    case ValueType::sz:
    case ValueType::expand_sz:
    case ValueType::multi_sz: {
      auto units = utf16::from_bytes_le(bytes);
      if (!units || units->empty() || units->back() != u'\0') break;
      units->pop_back();
      if (auto text = utf16::to_utf8(*units)) typed = RegValue{static_cast<ValueType>(type), std::move(*text)};
      break;
    }
    case ValueType::dword:
      if (bytes.size() == 4) typed = RegValue{ValueType::dword, std::string(bytes)};
      break;
    case ValueType::qword:
      if (bytes.size() == 8) typed = RegValue{ValueType::qword, std::string(bytes)};
      break;
    case ValueType::binary: typed = RegValue{ValueType::binary, std::string(bytes)}; break;
  }
  // Only a form that gives back the very same bytes will do.
  if (typed && typed->windows_bytes() == bytes) return *typed;
  return stored;
}

}  // namespace ortavo::platform::registry
