#include "deeplink.hpp"

#include <utility>

#include "common/text.hpp"

namespace ortavo_app::deeplink {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Strips `prefix` (lower case) from `text`, ASCII letters compared without case.
bool consume_prefix(std::string_view& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != prefix[i]) return false;
  }
  text.remove_prefix(prefix.size());
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_token_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

template <typename Predicate>
bool all_of(std::string_view text, Predicate predicate) {
  for (char c : text) {
    if (!predicate(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> deep_link_from_arg(std::string_view argument) {
  const std::string_view trimmed = ortavo::text::trim_white_space(argument);
  if (trimmed.size() > max_link_bytes) return std::nullopt;
  std::string_view rest = trimmed;
  if (!consume_prefix(rest, "ortavo://") || !consume_prefix(rest, "split-set/")) return std::nullopt;
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view number = rest.substr(0, slash);
  std::string_view token = rest.substr(slash + 1);
  while (!token.empty() && token.back() == '/') token.remove_suffix(1);
  if (number.empty() || !all_of(number, is_digit)) return std::nullopt;
  if (token.empty() || !all_of(token, is_token_char)) return std::nullopt;
  return std::string(trimmed);
}

void DeepLinkBox::set(std::string link) {
  std::lock_guard lock(mutex_);
  pending_ = std::move(link);
}

std::optional<std::string> DeepLinkBox::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(pending_, std::nullopt);
}

void deep_link_box_set(DeepLinkBox& box, std::string link) { box.set(std::move(link)); }

}  // namespace ortavo_app::deeplink
