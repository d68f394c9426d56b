#include "platform/registry_hive.hpp"

namespace ortavo::platform::registry::hive {

std::string fold(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool same_name(std::string_view a, std::string_view b) { return fold(a) == fold(b); }

// The names of a path; the empty path is the root itself. Empty names
// (a leading, doubled or trailing "\") make the path invalid.
std::optional<std::vector<std::string>> split_path(std::string_view path) {
  std::vector<std::string> names;
  if (path.empty()) return names;
  for (;;) {
    const auto end = path.find('\\');
    auto name = path.substr(0, end);
    if (name.empty()) return std::nullopt;
    names.emplace_back(name);
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return names;
}

std::string join_path(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += '\\';
    out += n;
  }
  return out;
}

// 64-bit Windows keeps the 32-bit programs' machine software keys apart.
std::optional<std::vector<std::string>> names_in_view(Root root, View view, std::string_view path) {
  auto names = split_path(path);
  if (!names) return names;
  if (root == Root::local_machine && view == View::wow64_32 && !names->empty() && same_name((*names)[0], "SOFTWARE") &&
      !(names->size() > 1 && same_name((*names)[1], "WOW6432Node"))) {
    names->insert(names->begin() + 1, "WOW6432Node");
  }
  return names;
}

Hive::Node* find(Hive& hive, const std::vector<std::string>& names) {
  Hive::Node* node = &hive.root;
  for (const auto& n : names) {
    auto it = node->subkeys.find(fold(n));
    if (it == node->subkeys.end()) return nullptr;
    node = &it->second;
  }
  return node;
}

Hive::Node& create(Hive& hive, const std::vector<std::string>& names) {
  Hive::Node* node = &hive.root;
  for (const auto& n : names) {
    auto [it, inserted] = node->subkeys.try_emplace(fold(n));
    if (inserted) it->second.name = n;
    node = &it->second;
  }
  return *node;
}

void put(Hive::Node& node, std::string_view name, const RegValue& value) {
  auto [it, inserted] = node.values.try_emplace(fold(name), std::string(name), value);
  if (!inserted) it->second.second = value;  // the first spelling of the name stays
}

std::unexpected<RegistryError> status(std::uint32_t code) { return std::unexpected(RegistryError{code}); }

// The operations on one root, shared by the memory and the file registries.
namespace ops {

Result<Key> open_key(Hive& hive, bool read_only, Root root, std::string_view path, Access access, View view) {
  auto names = names_in_view(root, view, path);
  if (!names) return status(status_invalid_parameter);
  if (access == Access::write && read_only) return status(status_access_denied);
  if (!find(hive, *names)) return status(status_not_found);
  return Key{root, join_path(*names), access};
}

Result<Key> create_key(Hive& hive, bool read_only, Root root, std::string_view path, View view, bool& changed) {
  auto names = names_in_view(root, view, path);
  if (!names) return status(status_invalid_parameter);
  if (read_only) return status(status_access_denied);
  changed = find(hive, *names) == nullptr;
  create(hive, *names);
  return Key{root, join_path(*names), Access::write};
}

Result<Hive::Node*> node_of(Hive& hive, const Key& key) {
  auto names = split_path(key.path);
  if (!names) return status(status_invalid_parameter);
  Hive::Node* node = find(hive, *names);
  if (!node) return status(status_not_found);  // deleted since it was opened
  return node;
}

Result<RegValue> read_value(Hive& hive, const Key& key, std::string_view name) {
  auto node = node_of(hive, key);
  if (!node) return std::unexpected(node.error());
  auto it = (*node)->values.find(fold(name));
  if (it == (*node)->values.end()) return status(status_not_found);
  return it->second.second;
}

Result<void> write_value(Hive& hive, bool read_only, const Key& key, std::string_view name, const RegValue& value) {
  if (key.access != Access::write || read_only) return status(status_access_denied);
  auto node = node_of(hive, key);
  if (!node) return std::unexpected(node.error());
  put(**node, name, value);
  return {};
}

Result<void> delete_value(Hive& hive, bool read_only, const Key& key, std::string_view name) {
  if (key.access != Access::write || read_only) return status(status_access_denied);
  auto node = node_of(hive, key);
  if (!node) return std::unexpected(node.error());
  if ((*node)->values.erase(fold(name)) == 0) return status(status_not_found);
  return {};
}

Result<std::vector<std::string>> value_names(Hive& hive, const Key& key) {
  auto node = node_of(hive, key);
  if (!node) return std::unexpected(node.error());
  std::vector<std::string> out;
  for (const auto& [folded, entry] : (*node)->values) out.push_back(entry.first);
  return out;
}

Result<std::vector<std::string>> subkey_names(Hive& hive, const Key& key) {
  auto node = node_of(hive, key);
  if (!node) return std::unexpected(node.error());
  std::vector<std::string> out;
  for (const auto& [folded, child] : (*node)->subkeys) out.push_back(child.name);
  return out;
}

}  // namespace ops

}  // namespace ortavo::platform::registry::hive
