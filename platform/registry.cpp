#include "platform/registry.hpp"

#include <functional>

#include "common/build_info.hpp"
#include "common/json.hpp"
#include "common/text.hpp"
#include "common/utf16.hpp"
#include "platform/files.hpp"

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

namespace {

std::string fold(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool same_name(std::string_view a, std::string_view b) {
  return fold(a) == fold(b);
}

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

std::unexpected<RegistryError> status(std::uint32_t code) {
  return std::unexpected(RegistryError{code});
}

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

// ---- the file format ----

constexpr std::pair<ValueType, std::string_view> type_names[] = {
    {ValueType::sz, "REG_SZ"},       {ValueType::expand_sz, "REG_EXPAND_SZ"}, {ValueType::binary, "REG_BINARY"},
    {ValueType::dword, "REG_DWORD"}, {ValueType::multi_sz, "REG_MULTI_SZ"},   {ValueType::qword, "REG_QWORD"},
};

std::optional<ValueType> type_from_name(std::string_view name) {
  for (const auto& [type, text] : type_names) {
    if (text == name) return type;
  }
  return std::nullopt;
}

std::string_view type_name(ValueType type) {
  for (const auto& [t, text] : type_names) {
    if (t == type) return text;
  }
  return "REG_BINARY";
}

std::string to_hex(std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    out += hex[static_cast<unsigned char>(c) >> 4];
    out += hex[static_cast<unsigned char>(c) & 0x0F];
  }
  return out;
}

std::optional<std::string> from_hex(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

std::optional<RegValue> value_from_json(const json::Value& v) {
  if (v.is_object() && v.contains("kind")) {
    if (!v["kind"].is_number_unsigned() || v["kind"].get<std::uint64_t>() > UINT32_MAX || !v.contains("bytes") ||
        !v["bytes"].is_string())
      return std::nullopt;
    auto bytes = from_hex(v["bytes"].get<std::string>());
    if (!bytes) return std::nullopt;
    return RegValue{static_cast<ValueType>(v["kind"].get<std::uint64_t>()), std::move(*bytes), true};
  }
  if (!v.is_object() || !v.contains("type") || !v.contains("data") || !v["type"].is_string()) return std::nullopt;
  auto type = type_from_name(v["type"].get<std::string>());
  if (!type) return std::nullopt;
  const auto& data = v["data"];
  switch (*type) {
    case ValueType::sz:
    case ValueType::expand_sz:
      if (!data.is_string()) return std::nullopt;
      return RegValue{*type, data.get<std::string>()};
    case ValueType::dword:
      if (!data.is_number_unsigned() || data.get<std::uint64_t>() > UINT32_MAX) return std::nullopt;
      return RegValue::dword(static_cast<std::uint32_t>(data.get<std::uint64_t>()));
    case ValueType::qword:
      if (!data.is_number_unsigned()) return std::nullopt;
      return RegValue::qword(data.get<std::uint64_t>());
    case ValueType::binary: {
      if (!data.is_string()) return std::nullopt;
      auto bytes = from_hex(data.get<std::string>());
      if (!bytes) return std::nullopt;
      return RegValue::binary(*bytes);
    }
    case ValueType::multi_sz: {
      if (!data.is_array()) return std::nullopt;
      std::vector<std::string> texts;
      for (const auto& t : data) {
        if (!t.is_string()) return std::nullopt;
        texts.push_back(t.get<std::string>());
      }
      return RegValue::multi_text(texts);
    }
  }
  return std::nullopt;
}

json::Value value_to_json(const RegValue& value) {
  if (value.raw)
    return json::Value{{"kind", static_cast<std::uint32_t>(value.type)}, {"bytes", to_hex(value.data)}};
  json::Value data;
  switch (value.type) {
    case ValueType::sz:
    case ValueType::expand_sz: data = value.data; break;
    case ValueType::dword: data = value.as_dword().value_or(0); break;
    case ValueType::qword: data = value.as_qword().value_or(0); break;
    case ValueType::multi_sz: data = value.as_multi_text().value_or(std::vector<std::string>{}); break;
    case ValueType::binary: data = to_hex(value.data); break;
  }
  return json::Value{{"type", std::string(type_name(value.type))}, {"data", std::move(data)}};
}

std::optional<Hive> hive_from_text(std::string_view text) {
  Hive hive;
  if (text.empty()) return hive;
  auto doc = json::parse(text);
  if (!doc || !doc->value.is_object()) return std::nullopt;
  const auto& root = doc->value;
  if (!root.contains("keys")) return hive;
  if (!root["keys"].is_object()) return std::nullopt;
  for (const auto& [path, values] : root["keys"].items()) {
    auto names = split_path(path);
    if (!names || !values.is_object()) return std::nullopt;
    auto& node = create(hive, *names);
    for (const auto& [name, value] : values.items()) {
      auto parsed = value_from_json(value);
      if (!parsed) return std::nullopt;
      put(node, name, *parsed);
    }
  }
  return hive;
}

void collect(const Hive::Node& node, std::vector<std::string>& names, json::Value& keys) {
  // Keys with values, and leaves, are listed; keys between them follow from their paths.
  if (!names.empty() && (!node.values.empty() || node.subkeys.empty())) {
    json::Value values = json::Value::object();
    for (const auto& [folded, entry] : node.values) values[entry.first] = value_to_json(entry.second);
    keys[join_path(names)] = std::move(values);
  }
  for (const auto& [folded, child] : node.subkeys) {
    names.push_back(child.name);
    collect(child, names, keys);
    names.pop_back();
  }
}

std::string hive_to_text(const Hive& hive) {
  json::Value keys = json::Value::object();
  std::vector<std::string> names;
  collect(hive.root, names, keys);
  return json::write_pretty(json::Value{{"keys", std::move(keys)}}) + "\n";
}

// ---- the file-backed registry ----

class FileRegistry : public Registry {
 public:
  explicit FileRegistry(FileRegistryFolders folders) : folders_(std::move(folders)) {}

  Result<Key> open_key(Root root, std::string_view path, Access access, View view) override {
    return with_root(root, false, [&](Hive& hive, bool read_only, bool&) {
      return ops::open_key(hive, read_only, root, path, access, view);
    });
  }
  Result<Key> create_key(Root root, std::string_view path, View view) override {
    return with_root(root, true, [&](Hive& hive, bool read_only, bool& changed) {
      return ops::create_key(hive, read_only, root, path, view, changed);
    });
  }
  Result<RegValue> read_value(const Key& key, std::string_view name) override {
    return with_root(key.root, false, [&](Hive& hive, bool, bool&) { return ops::read_value(hive, key, name); });
  }
  Result<void> write_value(const Key& key, std::string_view name, const RegValue& value) override {
    return with_root(key.root, true, [&](Hive& hive, bool read_only, bool& changed) {
      changed = true;
      return ops::write_value(hive, read_only, key, name, value);
    });
  }
  Result<void> delete_value(const Key& key, std::string_view name) override {
    return with_root(key.root, true, [&](Hive& hive, bool read_only, bool& changed) {
      changed = true;
      return ops::delete_value(hive, read_only, key, name);
    });
  }
  Result<std::vector<std::string>> value_names(const Key& key) override {
    return with_root(key.root, false, [&](Hive& hive, bool, bool&) { return ops::value_names(hive, key); });
  }
  Result<std::vector<std::string>> subkey_names(const Key& key) override {
    return with_root(key.root, false, [&](Hive& hive, bool, bool&) { return ops::subkey_names(hive, key); });
  }

 private:
  static std::optional<Hive> load(const std::filesystem::path& file) {
    auto text = files::read_file(file);
    if (!text) {
      if (text.error().kind == io::IoKind::not_found) return Hive{};
      return std::nullopt;
    }
    return hive_from_text(*text);
  }

  Hive machine_hive(Hive hive) const {
    const auto version = build_info::webview_runtime_version();
    if (version.empty()) return hive;
    auto names = names_in_view(Root::local_machine, View::wow64_32, webview_runtime_key);
    auto& node = create(hive, *names);
    if (!node.values.contains(fold(webview_runtime_value))) put(node, webview_runtime_value, RegValue::text(version));
    return hive;
  }

  // Runs `op` on the root's current content; a change is written back while
  // the lock file is still held, so two writers never lose each other's keys.
  template <class Op>
  auto with_root(Root root, bool writes, Op op) -> decltype(op(std::declval<Hive&>(), false, std::declval<bool&>())) {
    bool changed = false;
    if (root == Root::local_machine) {
      auto hive = load(folders_.local_machine / "registry.json");
      if (!hive) return status(status_corrupt);
      Hive shown = machine_hive(std::move(*hive));
      return op(shown, true, changed);
    }
    const auto& folder = folders_.current_user;
    const auto file = folder / "registry.json";
    std::optional<files::LockFile> lock;
    if (writes) {
      if (!files::create_folders(folder)) return status(status_access_denied);
    }
    if (writes || std::filesystem::exists(folder)) {
      auto taken = files::lock_exclusive_waiting(folder / "registry.lock");
      if (!taken) return status(writes ? status_access_denied : status_corrupt);
      lock.emplace(std::move(*taken));
    }
    auto hive = load(file);
    if (!hive) return status(status_corrupt);  // never overwrite what cannot be read
    auto result = op(*hive, false, changed);
    if (result && changed) {
      if (!files::write_atomic(file, hive_to_text(*hive))) return status(status_access_denied);
    }
    return result;
  }

  FileRegistryFolders folders_;
};

}  // namespace

// ---- values ----

RegValue RegValue::text(std::string_view value) {
  return {ValueType::sz, std::string(value)};
}
RegValue RegValue::expand_text(std::string_view value) {
  return {ValueType::expand_sz, std::string(value)};
}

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

RegValue RegValue::binary(std::string_view bytes) {
  return {ValueType::binary, std::string(bytes)};
}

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

// ---- the memory registry ----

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

Hive& MemoryRegistry::hive_of(Root root) {
  return root == Root::current_user ? *user_ : *machine_;
}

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

// ---- folders ----

FileRegistryFolders default_registry_folders(const process::Environment& environment) {
  std::filesystem::path config;
  if (auto xdg = environment("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
    config = *xdg;
  } else {
    config = std::filesystem::path(environment("HOME").value_or("")) / ".config";
  }
  return {config / "ortavo-registry", "/etc/ortavo/registry"};
}

std::unique_ptr<Registry> make_file_registry(FileRegistryFolders folders) {
  return std::make_unique<FileRegistry>(std::move(folders));
}

}  // namespace ortavo::platform::registry
