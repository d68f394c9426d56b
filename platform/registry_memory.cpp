// Both roots in memory, for tests.
#include "platform/registry.hpp"

#include "platform/registry_hive.hpp"

namespace ortavo::platform::registry {

using namespace hive;

MemoryRegistry::MemoryRegistry() : user_(std::make_unique<Hive>()), machine_(std::make_unique<Hive>()) {}
MemoryRegistry::~MemoryRegistry() = default;

void MemoryRegistry::seed_key(Root root, std::string_view path, View view) {
  auto names = names_in_view(root, view, path);
  if (names) create(hive_of(root), *names);
}

void MemoryRegistry::seed(Root root, std::string_view path, std::string_view name, const RegValue& value, View view) {
  auto names = names_in_view(root, view, path);
  if (names) put(create(hive_of(root), *names), name, value);
}

void MemoryRegistry::fail_next(std::uint32_t status_code, int times) {
  fail_status_ = status_code;
  fail_times_ = times;
}

Hive& MemoryRegistry::hive_of(Root root) { return root == Root::current_user ? *user_ : *machine_; }

std::optional<RegistryError> MemoryRegistry::injected() {
  if (fail_times_ == 0) return std::nullopt;
  if (fail_times_ > 0) --fail_times_;
  return RegistryError{fail_status_};
}

Result<Key> MemoryRegistry::open_key(Root root, std::string_view path, Access access, View view) {
  if (auto e = injected()) return std::unexpected(*e);
  return ops::open_key(hive_of(root), root == Root::local_machine, root, path, access, view);
}

Result<Key> MemoryRegistry::create_key(Root root, std::string_view path, View view) {
  if (auto e = injected()) return std::unexpected(*e);
  bool changed = false;
  return ops::create_key(hive_of(root), root == Root::local_machine, root, path, view, changed);
}

Result<RegValue> MemoryRegistry::read_value(const Key& key, std::string_view name) {
  if (auto e = injected()) return std::unexpected(*e);
  return ops::read_value(hive_of(key.root), key, name);
}

Result<void> MemoryRegistry::write_value(const Key& key, std::string_view name, const RegValue& value) {
  if (auto e = injected()) return std::unexpected(*e);
  return ops::write_value(hive_of(key.root), key.root == Root::local_machine, key, name, value);
}

Result<void> MemoryRegistry::delete_value(const Key& key, std::string_view name) {
  if (auto e = injected()) return std::unexpected(*e);
  return ops::delete_value(hive_of(key.root), key.root == Root::local_machine, key, name);
}

Result<std::vector<std::string>> MemoryRegistry::value_names(const Key& key) {
  if (auto e = injected()) return std::unexpected(*e);
  return ops::value_names(hive_of(key.root), key);
}

Result<std::vector<std::string>> MemoryRegistry::subkey_names(const Key& key) {
  if (auto e = injected()) return std::unexpected(*e);
  return ops::subkey_names(hive_of(key.root), key);
}

}  // namespace ortavo::platform::registry
