// A stand-in for the Windows registry: the current user's and the machine's
// roots, keys with case-insensitive names (ASCII letters fold, as the host's
// keys need), and typed values. Results carry Windows status codes.
//
// Views: the 32-bit view of the machine root sees "SOFTWARE\..." under
// "SOFTWARE\WOW6432Node\...", as 64-bit Windows redirects it; the native and
// 64-bit views, and every view of the current user's root, see the keys as
// named.
//
// File format (one file "registry.json" per root, in the root's folder): a
// JSON object whose member "keys" maps each key's full path ("\" between
// names, as first written) to an object of its values; each value is
// {"type": "REG_SZ" | "REG_EXPAND_SZ" | "REG_DWORD" | "REG_QWORD" |
// "REG_BINARY" | "REG_MULTI_SZ", "data": ...}, the data a string for the two
// text types, an integer for the two number types, lower-case hexadecimal
// digits for binary data and an array of strings for REG_MULTI_SZ. A value
// that none of these can hold exactly is {"kind": <type number>, "bytes":
// <hexadecimal digits>}, its bytes as Windows stores them. The empty
// value name is the key's default value. Keys above a listed key exist too.
//
// {"keys": {"Software\\Microsoft\\Windows\\CurrentVersion\\Run":
//            {"Ortavo": {"type": "REG_SZ", "data": "\"/usr/bin/ortavo\" --minimized"}}}}
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"

namespace ortavo::platform::registry {

enum class Root { current_user, local_machine };
enum class View { native, wow64_32, wow64_64 };
enum class Access { read, write };  // write includes read

enum class ValueType : std::uint32_t {
  sz = 1,
  expand_sz = 2,
  binary = 3,
  dword = 4,
  multi_sz = 7,
  qword = 11,
};

inline constexpr std::uint32_t status_not_found = 2;      // ERROR_FILE_NOT_FOUND
inline constexpr std::uint32_t status_access_denied = 5;  // ERROR_ACCESS_DENIED
inline constexpr std::uint32_t status_invalid_parameter = 87;
inline constexpr std::uint32_t status_corrupt = 1009;  // ERROR_BADDB: a stored root that cannot be read

struct RegistryError {
  std::uint32_t status;
  friend bool operator==(const RegistryError&, const RegistryError&) = default;
};

template <class T>
using Result = std::expected<T, RegistryError>;

struct RegValue {
  ValueType type = ValueType::binary;
  // Texts as UTF-8 without a terminator; REG_MULTI_SZ as each text followed
  // by a NUL; numbers little-endian; binary data as is.
  std::string data;

  static RegValue text(std::string_view value);
  static RegValue expand_text(std::string_view value);
  static RegValue dword(std::uint32_t value);
  static RegValue qword(std::uint64_t value);
  static RegValue binary(std::string_view bytes);
  static RegValue multi_text(const std::vector<std::string>& values);

  std::optional<std::string> as_text() const;  // REG_SZ and REG_EXPAND_SZ
  std::optional<std::uint32_t> as_dword() const;
  std::optional<std::uint64_t> as_qword() const;
  std::optional<std::vector<std::string>> as_multi_text() const;

  // The data's size as Windows reports it: texts in UTF-16 with their
  // terminators (and the list's closing NUL for REG_MULTI_SZ).
  std::size_t windows_size() const;

  // Set when `data` holds the bytes exactly as Windows stores them, because
  // the form above cannot: a text that is not well-formed UTF-16 with one
  // closing NUL, a number of another length, a type without a name here.
  bool raw = false;

  // The bytes RegQueryValueExW gives for the value, and the value that
  // RegSetValueExW makes of a type and bytes; the two round-trip exactly.
  std::string windows_bytes() const;
  static RegValue from_windows(std::uint32_t type, std::string_view bytes);

  friend bool operator==(const RegValue&, const RegValue&) = default;
};

// An open key: the root and the path as the view sees it.
struct Key {
  Root root;
  std::string path;
  Access access;
};

class Registry {
 public:
  virtual ~Registry() = default;

  // An existing key; status 2 when it is missing, 5 for writing a read-only root.
  virtual Result<Key> open_key(Root root, std::string_view path, Access access, View view = View::native) = 0;
  // The key, made with every missing parent; opened for writing.
  virtual Result<Key> create_key(Root root, std::string_view path, View view = View::native) = 0;
  virtual Result<RegValue> read_value(const Key& key, std::string_view name) = 0;
  virtual Result<void> write_value(const Key& key, std::string_view name, const RegValue& value) = 0;
  virtual Result<void> delete_value(const Key& key, std::string_view name) = 0;
  // Names as first written, in case-insensitive order.
  virtual Result<std::vector<std::string>> value_names(const Key& key) = 0;
  virtual Result<std::vector<std::string>> subkey_names(const Key& key) = 0;
};

// The key and value through which the web-view runtime is found, read with
// the 32-bit view of the machine root.
inline constexpr std::string_view webview_runtime_key =
    "SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr std::string_view webview_runtime_value = "pv";

class Hive;

// Both roots in memory, for tests. The machine root is read-only to callers,
// as it is to a user on Windows; `seed` fills either root regardless.
class MemoryRegistry : public Registry {
 public:
  MemoryRegistry();
  ~MemoryRegistry() override;

  void seed(Root root, std::string_view path, std::string_view name, const RegValue& value, View view = View::native);
  void seed_key(Root root, std::string_view path, View view = View::native);
  // The next `times` operations (every one when negative) fail with `status`.
  void fail_next(std::uint32_t status, int times = 1);

  Result<Key> open_key(Root, std::string_view, Access, View = View::native) override;
  Result<Key> create_key(Root, std::string_view, View = View::native) override;
  Result<RegValue> read_value(const Key&, std::string_view) override;
  Result<void> write_value(const Key&, std::string_view, const RegValue&) override;
  Result<void> delete_value(const Key&, std::string_view) override;
  Result<std::vector<std::string>> value_names(const Key&) override;
  Result<std::vector<std::string>> subkey_names(const Key&) override;

 private:
  std::optional<RegistryError> injected();
  Hive& hive_of(Root root);

  std::unique_ptr<Hive> user_;
  std::unique_ptr<Hive> machine_;
  std::uint32_t fail_status_ = 0;
  int fail_times_ = 0;
};

struct FileRegistryFolders {
  std::filesystem::path current_user;   // read and written
  std::filesystem::path local_machine;  // only read
};

// "<XDG_CONFIG_HOME or ~/.config>/ortavo-registry" and "/etc/ortavo/registry".
FileRegistryFolders default_registry_folders(const process::Environment& environment);

// The roots kept in files. Every operation reads the root's file afresh under
// a lock file beside it, and a change is written back atomically, so the
// processes of the host share one registry. The machine root also shows the
// web-view runtime's key with "pv" set to the version this build uses, unless
// the machine's file says otherwise.
std::unique_ptr<Registry> make_file_registry(FileRegistryFolders folders);

}  // namespace ortavo::platform::registry
