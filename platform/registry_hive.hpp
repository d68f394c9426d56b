#pragma once
// One root's keys and values as the memory and the file registries hold them,
// the names and paths of keys, and the operations both registries run on a
// root.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry.hpp"

namespace ortavo::platform::registry {

// Keys by folded name; each keeps the name it was first written with.
class Hive {
 public:
  struct Node {
    std::string name;
    std::map<std::string, Node> subkeys;
    std::map<std::string, std::pair<std::string, RegValue>> values;
  };
  Node root;
};

namespace hive {

std::string fold(std::string_view name);
bool same_name(std::string_view a, std::string_view b);
// The names of a path; the empty path is the root itself. Empty names
// (a leading, doubled or trailing "\") make the path invalid.
std::optional<std::vector<std::string>> split_path(std::string_view path);
std::string join_path(const std::vector<std::string>& names);
// 64-bit Windows keeps the 32-bit programs' machine software keys apart.
std::optional<std::vector<std::string>> names_in_view(Root root, View view, std::string_view path);
Hive::Node* find(Hive& hive, const std::vector<std::string>& names);
Hive::Node& create(Hive& hive, const std::vector<std::string>& names);
void put(Hive::Node& node, std::string_view name, const RegValue& value);
std::unexpected<RegistryError> status(std::uint32_t code);

// The operations on one root, shared by the memory and the file registries.
namespace ops {

Result<Key> open_key(Hive& hive, bool read_only, Root root, std::string_view path, Access access, View view);
Result<Key> create_key(Hive& hive, bool read_only, Root root, std::string_view path, View view, bool& changed);
Result<Hive::Node*> node_of(Hive& hive, const Key& key);
Result<RegValue> read_value(Hive& hive, const Key& key, std::string_view name);
Result<void> write_value(Hive& hive, bool read_only, const Key& key, std::string_view name, const RegValue& value);
Result<void> delete_value(Hive& hive, bool read_only, const Key& key, std::string_view name);
Result<std::vector<std::string>> value_names(Hive& hive, const Key& key);
Result<std::vector<std::string>> subkey_names(Hive& hive, const Key& key);

}  // namespace ops

}  // namespace hive

}  // namespace ortavo::platform::registry
