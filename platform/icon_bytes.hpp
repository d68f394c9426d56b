// Little-endian fields of a range of an icon file already read: every access is checked against the range, and
// a field the range does not hold is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ortavo::platform::icon_reader {

class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t size() const { return bytes_.size(); }
  bool has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  std::optional<std::uint8_t> u8(std::uint64_t at) const {
    if (!has(at, 1)) return std::nullopt;
    return bytes_[at];
  }
  std::optional<std::uint16_t> u16(std::uint64_t at) const {
    if (!has(at, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
  }
  std::optional<std::uint32_t> u32(std::uint64_t at) const {
    if (!has(at, 4)) return std::nullopt;
    return static_cast<std::uint32_t>(bytes_[at]) | (static_cast<std::uint32_t>(bytes_[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes_[at + 3]) << 24);
  }
  std::optional<std::int32_t> i32(std::uint64_t at) const {
    auto value = u32(at);
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(*value);
  }
  // Only for a range `has` admitted.
  std::span<const std::uint8_t> span(std::uint64_t at, std::uint64_t length) const {
    return bytes_.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace ortavo::platform::icon_reader
