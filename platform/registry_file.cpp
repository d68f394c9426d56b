// The registry kept in files: the file format, the roots read and written
// under their locks, and the default folders.
#include "platform/registry.hpp"

#include <functional>

#include "common/build_info.hpp"
#include "common/json.hpp"
#include "platform/files.hpp"
#include "platform/registry_hive.hpp"

namespace ortavo::platform::registry {

using namespace hive;

namespace {

// The file format.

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
  if (value.raw) return json::Value{{"kind", static_cast<std::uint32_t>(value.type)}, {"bytes", to_hex(value.data)}};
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

// The registry kept in files.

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
