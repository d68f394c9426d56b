// A registry that fails on demand, over another one: a failure can be set for
// one operation on one key, on one value of a key, or on every key, and a
// hook sees every change that went through (tests use it to end the process
// after the N-th change, as a crash would).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.hpp"

namespace ortavo::platform::registry {

enum class Operation { open, create, read, write, remove, list };

class FaultyRegistry : public Registry {
 public:
  explicit FaultyRegistry(Registry& inner) : inner_(inner) {}

  // `key` empty: any key; `value` empty: any value (and the key operations).
  // Names compare as the registry compares them. `times` negative: every call.
  void fail(Operation op, std::uint32_t status, std::string_view key = {}, std::string_view value = {}, int times = -1);
  void heal();
  // Called after each value written or deleted.
  std::function<void()> after_change;

  Result<Key> open_key(Root root, std::string_view path, Access access, View view = View::native) override;
  Result<Key> create_key(Root root, std::string_view path, View view = View::native) override;
  Result<RegValue> read_value(const Key& key, std::string_view name) override;
  Result<void> write_value(const Key& key, std::string_view name, const RegValue& value) override;
  Result<void> delete_value(const Key& key, std::string_view name) override;
  Result<std::vector<std::string>> value_names(const Key& key) override;
  Result<std::vector<std::string>> subkey_names(const Key& key) override;

 private:
  struct Rule {
    Operation op;
    std::uint32_t status;
    std::string key;
    std::string value;
    int remaining;
  };
  std::optional<RegistryError> take(Operation op, std::string_view key, std::string_view value);

  Registry& inner_;
  std::vector<Rule> rules_;
};

}  // namespace ortavo::platform::registry
