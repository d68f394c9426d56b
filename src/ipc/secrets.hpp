#pragma once
// The ten commands whose requests carry secrets: their request records, the
// decoding of a request value, the parameters built from a record, and the
// buffer that holds a secret field and wipes it when released.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>

#include "common/json.hpp"
#include "shell/invocation.hpp"

namespace ortavo_app::ipc::secrets {

// One secret request field. Released for whatever reason, it zeroes the bytes
// in use, then its whole capacity, with writes the compiler may not drop, and
// only then frees the memory.
class SecretText {
 public:
  SecretText() = default;
  // A buffer of exactly the text's length.
  explicit SecretText(std::string_view text);
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { release(); }

  std::string_view view() const { return {data_, size_}; }
  std::size_t capacity() const { return capacity_; }

 private:
  void release() noexcept;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Called with a released buffer's whole capacity after its wipe and before it
// is freed; lets tests check the wipe. None by default.
using WipeObserver = void (*)(std::span<const unsigned char> wiped);
void set_wipe_observer(WipeObserver observer);

enum class FieldKind { text, optional_text, port, optional_count, flag, optional_flag };

// How a field enters the parameters: always; when given; when given and not
// empty; when given and not 0; as true when true; when given, as true or false.
enum class ParamRule { always, given, non_empty, not_zero, true_only, given_flag };

struct FieldLayout {
  std::string_view name;
  FieldKind kind;
  bool secret;
  ParamRule rule;
};

struct RecordLayout {
  std::string_view record;   // "ProxyCredentials"
  std::string_view command;  // "proxy_credentials"
  std::string_view op;       // "proxy.credentials"
  std::span<const FieldLayout> fields;
};

// The ten records, in the order of the command table.
std::span<const RecordLayout> records();
const RecordLayout* find_record(std::string_view command);

// Not given, a plain text, a secret, a port or count, a flag.
using FieldValue = std::variant<std::monostate, std::string, SecretText, std::uint64_t, bool>;

struct Request {
  const RecordLayout* layout = nullptr;
  std::vector<FieldValue> fields;  // one per field of the record, in table order
};

// An object by member name or an array by position; the failure is the
// reason text of the argument error. `repeated`: the members given twice in
// the value's text (pointers relative to the value), refused as duplicates.
std::expected<Request, std::string> decode_request(const RecordLayout& layout, const ortavo::json::Value& value,
                                                   const std::vector<ortavo::json::Duplicate>& repeated = {});

// Inserts the member as a copy of the text when a value is given.
void put_opt_str_param(ortavo::json::Value& params, std::string_view name, std::optional<std::string_view> value);

// The parameter object of the record's operation, field by field by its rule.
ortavo::json::Value request_params(const Request& request);

// One invocation of the record's command, from decoding to the answer.
asio::awaitable<void> run_secret_command(const RecordLayout& layout, ortavo::shell::Invocation invocation);

// The handler of every record's command: finds the record by the invocation's
// command and runs it. Takes the calling window, the "bridge" state and
// "request".
asio::awaitable<void> handle_secret_command(ortavo::shell::Invocation invocation);

}  // namespace ortavo_app::ipc::secrets
