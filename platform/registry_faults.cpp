#include "platform/registry_faults.hpp"

namespace ortavo::platform::registry {

namespace {

bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

void FaultyRegistry::fail(Operation op, std::uint32_t status, std::string_view key, std::string_view value, int times) {
  rules_.push_back({op, status, std::string(key), std::string(value), times});
}

void FaultyRegistry::heal() { rules_.clear(); }

std::optional<RegistryError> FaultyRegistry::take(Operation op, std::string_view key, std::string_view value) {
  for (auto& rule : rules_) {
    if (rule.op != op || rule.remaining == 0) continue;
    if (!rule.key.empty() && !same(rule.key, key)) continue;
    if (!rule.value.empty() && !same(rule.value, value)) continue;
    if (rule.remaining > 0) --rule.remaining;
    return RegistryError{rule.status};
  }
  return std::nullopt;
}

Result<Key> FaultyRegistry::open_key(Root root, std::string_view path, Access access, View view) {
  if (auto e = take(Operation::open, path, {})) return std::unexpected(*e);
  return inner_.open_key(root, path, access, view);
}

Result<Key> FaultyRegistry::create_key(Root root, std::string_view path, View view) {
  if (auto e = take(Operation::create, path, {})) return std::unexpected(*e);
  return inner_.create_key(root, path, view);
}

Result<RegValue> FaultyRegistry::read_value(const Key& key, std::string_view name) {
  if (auto e = take(Operation::read, key.path, name)) return std::unexpected(*e);
  return inner_.read_value(key, name);
}

Result<void> FaultyRegistry::write_value(const Key& key, std::string_view name, const RegValue& value) {
  if (auto e = take(Operation::write, key.path, name)) return std::unexpected(*e);
  auto written = inner_.write_value(key, name, value);
  if (written && after_change) after_change();
  return written;
}

Result<void> FaultyRegistry::delete_value(const Key& key, std::string_view name) {
  if (auto e = take(Operation::remove, key.path, name)) return std::unexpected(*e);
  auto deleted = inner_.delete_value(key, name);
  if (deleted && after_change) after_change();
  return deleted;
}

Result<std::vector<std::string>> FaultyRegistry::value_names(const Key& key) {
  if (auto e = take(Operation::list, key.path, {})) return std::unexpected(*e);
  return inner_.value_names(key);
}

Result<std::vector<std::string>> FaultyRegistry::subkey_names(const Key& key) {
  if (auto e = take(Operation::list, key.path, {})) return std::unexpected(*e);
  return inner_.subkey_names(key);
}

}  // namespace ortavo::platform::registry
