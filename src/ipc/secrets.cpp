#include "ipc/secrets.hpp"

#include <atomic>
#include <cstring>
#include <utility>

#include "common/wipe.hpp"
#include "ipc/bridge.hpp"
#include "ipc/service_call.hpp"
#include "shell/bridge.hpp"

namespace ortavo_app::ipc::secrets {

namespace json = ortavo::json;

namespace {

std::atomic<WipeObserver> wipe_observer{nullptr};

}  // namespace

void set_wipe_observer(WipeObserver observer) { wipe_observer.store(observer); }

SecretText::SecretText(std::string_view text)
    : data_(text.empty() ? nullptr : new char[text.size()]), size_(text.size()), capacity_(text.size()) {
  if (data_) std::memcpy(data_, text.data(), text.size());
}

SecretText::SecretText(SecretText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void SecretText::release() noexcept {
  if (data_ == nullptr) return;
  ortavo::wipe::zero(data_, capacity_);
  size_ = 0;
  if (auto observer = wipe_observer.load())
    observer(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(data_), capacity_));
  delete[] data_;
  data_ = nullptr;
  capacity_ = 0;
}

namespace {

using Kind = FieldKind;
using Rule = ParamRule;

constexpr FieldLayout secret_passphrase{"sshPassphraseOnce", Kind::optional_text, true, Rule::non_empty};
constexpr FieldLayout optional_secret{"sshSecretOnce", Kind::optional_text, true, Rule::non_empty};
constexpr FieldLayout required_secret{"sshSecretOnce", Kind::text, true, Rule::always};
constexpr FieldLayout host_key{"hostKeyFingerprint", Kind::optional_text, false, Rule::non_empty};

constexpr std::array proxy_credentials_fields{
    FieldLayout{"proxyId", Kind::text, false, Rule::always},
    FieldLayout{"username", Kind::optional_text, false, Rule::given},
    FieldLayout{"password", Kind::optional_text, true, Rule::given},
};
constexpr std::array ownserver_traffic_fields{
    FieldLayout{"serverId", Kind::text, false, Rule::always},
    FieldLayout{"refresh", Kind::flag, false, Rule::true_only},
    optional_secret,
    secret_passphrase,
};
constexpr std::array ownserver_probe_fields{
    FieldLayout{"address", Kind::text, false, Rule::always},
    FieldLayout{"sshPort", Kind::port, false, Rule::not_zero},
    FieldLayout{"sshUser", Kind::text, false, Rule::always},
    required_secret,
    secret_passphrase,
    host_key,
};
constexpr std::array ownserver_grant_revoke_fields{
    FieldLayout{"serverId", Kind::text, false, Rule::always},
    FieldLayout{"grantId", Kind::text, false, Rule::always},
    optional_secret,
    secret_passphrase,
};
constexpr std::array ownserver_grant_issue_fields{
    FieldLayout{"serverId", Kind::text, false, Rule::always},
    FieldLayout{"name", Kind::text, false, Rule::always},
    FieldLayout{"variantId", Kind::optional_text, false, Rule::given},
    optional_secret,
    secret_passphrase,
};
constexpr std::array ownserver_erase_fields{
    FieldLayout{"serverId", Kind::text, false, Rule::always},
    optional_secret,
    secret_passphrase,
    FieldLayout{"keepPackages", Kind::flag, false, Rule::true_only},
};
constexpr std::array ownserver_deploy_fields{
    FieldLayout{"address", Kind::text, false, Rule::always},
    FieldLayout{"sshPort", Kind::port, false, Rule::not_zero},
    FieldLayout{"sshUser", Kind::text, false, Rule::always},
    FieldLayout{"name", Kind::text, false, Rule::non_empty},
    required_secret,
    secret_passphrase,
    FieldLayout{"protocolId", Kind::optional_text, false, Rule::given},
    FieldLayout{"transportId", Kind::optional_text, false, Rule::given},
    FieldLayout{"coverSite", Kind::optional_text, false, Rule::given},
    FieldLayout{"coverDomain", Kind::optional_text, false, Rule::given},
    FieldLayout{"coverLegend", Kind::optional_text, false, Rule::given},
    FieldLayout{"realityFingerprint", Kind::optional_text, false, Rule::given},
    // A count like its neighbours, not a port: values above 65535 pass.
    FieldLayout{"listenPort", Kind::optional_count, false, Rule::not_zero},
    FieldLayout{"mtu", Kind::optional_count, false, Rule::not_zero},
    FieldLayout{"decoyCount", Kind::optional_count, false, Rule::not_zero},
    FieldLayout{"decoyMinBytes", Kind::optional_count, false, Rule::not_zero},
    FieldLayout{"decoyMaxBytes", Kind::optional_count, false, Rule::not_zero},
    FieldLayout{"maskingSignature", Kind::optional_flag, false, Rule::given_flag},
    FieldLayout{"portHopping", Kind::optional_flag, false, Rule::given_flag},
    FieldLayout{"channelMbps", Kind::optional_count, false, Rule::not_zero},
    host_key,
};
constexpr std::array ownserver_credential_save_fields{
    FieldLayout{"serverId", Kind::text, false, Rule::always},
    required_secret,
    secret_passphrase,
};
constexpr std::array auth_sign_up_fields{
    FieldLayout{"email", Kind::text, false, Rule::always},
    FieldLayout{"password", Kind::text, true, Rule::always},
};
constexpr std::array auth_password_fields{
    FieldLayout{"email", Kind::text, false, Rule::always},
    FieldLayout{"password", Kind::text, true, Rule::always},
    FieldLayout{"code", Kind::optional_text, true, Rule::non_empty},
};

constexpr std::array all_records{
    RecordLayout{"ProxyCredentials", "proxy_credentials", "proxy.credentials", proxy_credentials_fields},
    RecordLayout{"OwnServerTraffic", "ownserver_traffic", "ownserver.traffic", ownserver_traffic_fields},
    RecordLayout{"OwnServerProbe", "ownserver_probe", "ownserver.probe", ownserver_probe_fields},
    RecordLayout{"OwnServerGrantRevoke", "ownserver_grant_revoke", "ownserver.grantRevoke",
                 ownserver_grant_revoke_fields},
    RecordLayout{"OwnServerGrantIssue", "ownserver_grant_issue", "ownserver.grantIssue", ownserver_grant_issue_fields},
    RecordLayout{"OwnServerErase", "ownserver_erase", "ownserver.erase", ownserver_erase_fields},
    RecordLayout{"OwnServerDeploy", "ownserver_deploy", "ownserver.deploy", ownserver_deploy_fields},
    RecordLayout{"OwnServerCredentialSave", "ownserver_credential_save", "ownserver.credentialSave",
                 ownserver_credential_save_fields},
    RecordLayout{"AuthSignUp", "auth_sign_up", "auth.signUp", auth_sign_up_fields},
    RecordLayout{"AuthPassword", "auth_password", "auth.password", auth_password_fields},
};

bool is_required(FieldKind kind) { return kind == Kind::text || kind == Kind::port; }

std::string record_description(const RecordLayout& layout) { return "struct " + std::string(layout.record); }

std::string invalid_type(const json::Value& found, std::string_view expected) {
  return "invalid type: " + json::describe(found) + ", expected " + std::string(expected);
}

std::expected<FieldValue, std::string> decode_unsigned(const json::Value& value, std::uint64_t max,
                                                       std::string_view expected) {
  if (!value.is_number_integer()) return std::unexpected(invalid_type(value, expected));
  // Whole numbers may be held signed or unsigned; only the value counts.
  const bool negative = value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
  if (!negative) {
    auto number = value.get<std::uint64_t>();
    if (number <= max) return FieldValue(number);
  }
  return std::unexpected("invalid value: " + json::describe(value) + ", expected " + std::string(expected));
}

// One present element or member. Null means "not given" for the optional kinds.
std::expected<FieldValue, std::string> decode_field(const FieldLayout& field, const json::Value& value) {
  const bool optional =
      field.kind == Kind::optional_text || field.kind == Kind::optional_count || field.kind == Kind::optional_flag;
  if (optional && value.is_null()) return FieldValue();
  switch (field.kind) {
    case Kind::text:
    case Kind::optional_text: {
      if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
      const auto& text = value.get_ref<const std::string&>();
      if (field.secret) return FieldValue(SecretText(text));
      return FieldValue(text);
    }
    case Kind::port: return decode_unsigned(value, 65535, "u16");
    case Kind::optional_count: return decode_unsigned(value, 4294967295u, "u32");
    case Kind::flag:
    case Kind::optional_flag:
      if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
      return FieldValue(value.get<bool>());
  }
  return std::unexpected(invalid_type(value, "a string"));
}

// A field that was left out: a flag is false, an optional field not given.
FieldValue left_out(const FieldLayout& field) {
  if (field.kind == Kind::flag) return FieldValue(false);
  return FieldValue();
}

std::expected<Request, std::string> decode_array(const RecordLayout& layout, const json::Value& array) {
  Request request{&layout, {}};
  request.fields.reserve(layout.fields.size());
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    const auto& field = layout.fields[i];
    if (i >= array.size()) {
      if (is_required(field.kind))
        return std::unexpected("invalid length " + std::to_string(array.size()) + ", expected " +
                               record_description(layout) + " with " + std::to_string(layout.fields.size()) +
                               " elements");
      request.fields.push_back(left_out(field));
      continue;
    }
    auto decoded = decode_field(field, array[i]);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    request.fields.push_back(std::move(*decoded));
  }
  if (array.size() > layout.fields.size())
    return std::unexpected("invalid length " + std::to_string(array.size()) + ", expected fewer elements in array");
  return request;
}

std::expected<Request, std::string> decode_object(const RecordLayout& layout, const json::Value& object,
                                                  const std::vector<json::Duplicate>& repeated) {
  Request request{&layout, {}};
  std::vector<std::optional<FieldValue>> found(layout.fields.size());
  for (const auto& [name, value] : object.items()) {
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
      if (layout.fields[i].name != name) continue;
      if (json::has_duplicate(repeated, "", name)) return std::unexpected("duplicate field `" + name + "`");
      auto decoded = decode_field(layout.fields[i], value);
      if (!decoded) return std::unexpected(std::move(decoded.error()));
      found[i] = std::move(*decoded);
      break;
    }
  }
  request.fields.reserve(layout.fields.size());
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    const auto& field = layout.fields[i];
    if (found[i]) {
      request.fields.push_back(std::move(*found[i]));
    } else if (is_required(field.kind)) {
      return std::unexpected("missing field `" + std::string(field.name) + "`");
    } else {
      request.fields.push_back(left_out(field));
    }
  }
  return request;
}

std::optional<std::string_view> text_of(const FieldValue& value) {
  if (const auto* plain = std::get_if<std::string>(&value)) return std::string_view(*plain);
  if (const auto* secret = std::get_if<SecretText>(&value)) return secret->view();
  return std::nullopt;
}

}  // namespace

std::span<const RecordLayout> records() { return all_records; }

const RecordLayout* find_record(std::string_view command) {
  for (const auto& layout : all_records)
    if (layout.command == command) return &layout;
  return nullptr;
}

std::expected<Request, std::string> decode_request(const RecordLayout& layout, const json::Value& value,
                                                   const std::vector<json::Duplicate>& repeated) {
  if (value.is_array()) return decode_array(layout, value);
  if (value.is_object()) return decode_object(layout, value, repeated);
  return std::unexpected(invalid_type(value, record_description(layout)));
}

void put_opt_str_param(json::Value& params, std::string_view name, std::optional<std::string_view> value) {
  if (!value) return;
  // Copied straight into the member: a text moved in would leave its own
  // copy of a secret behind.
  json::Value& member = params[std::string(name)];
  member = json::Value::string_t();
  member.get_ref<json::Value::string_t&>().assign(value->data(), value->size());
}

json::Value request_params(const Request& request) {
  json::Value params = json::Value::object();
  for (std::size_t i = 0; i < request.layout->fields.size(); ++i) {
    const auto& field = request.layout->fields[i];
    const auto& value = request.fields[i];
    switch (field.rule) {
      case Rule::always:
      case Rule::given: put_opt_str_param(params, field.name, text_of(value)); break;
      case Rule::non_empty: {
        auto text = text_of(value);
        put_opt_str_param(params, field.name, text && !text->empty() ? text : std::nullopt);
        break;
      }
      case Rule::not_zero:
        if (const auto* number = std::get_if<std::uint64_t>(&value); number && *number != 0)
          params[std::string(field.name)] = *number;
        break;
      case Rule::true_only:
        if (const auto* flag = std::get_if<bool>(&value); flag && *flag) params[std::string(field.name)] = true;
        break;
      case Rule::given_flag:
        if (const auto* flag = std::get_if<bool>(&value)) params[std::string(field.name)] = *flag;
        break;
    }
  }
  return params;
}

asio::awaitable<void> run_secret_command(const RecordLayout& layout, ortavo::shell::Invocation invocation) {
  auto bridge = take_window_and_bridge(invocation);
  if (!bridge) {
    invocation.wipe_arguments();
    invocation.reject(bridge.error());
    co_return;
  }
  auto argument = invocation.json_arg_view("request");
  if (!argument) {
    invocation.wipe_arguments();
    invocation.reject(argument.error());
    co_return;
  }
  // The record, and with it every secret, lives in this optional: emptied
  // before any answer, and wiped with the frame if the task is dropped.
  std::optional<Request> request;
  {
    auto decoded = decode_request(layout, **argument, invocation.repeated_in("request"));
    // From here on the record holds the only copies the command needs.
    invocation.wipe_arguments();
    if (!decoded) {
      invocation.reject("invalid args `request` for command `" + std::string(layout.command) + "`: " + decoded.error());
      co_return;
    }
    request.emplace(std::move(*decoded));
  }
  if (auto forbidden = forbid_tray_panel_service_control(invocation.window_label())) {
    request.reset();
    invocation.reject(command_error_to_json(std::move(*forbidden)));
    co_return;
  }
  auto result = co_await call_service(**bridge, std::string(layout.op), request_params(*request),
                                      ortavo::ipc::Sensitivity::secret);
  request.reset();
  answer_service_result(invocation, std::move(result));
}

asio::awaitable<void> handle_secret_command(ortavo::shell::Invocation invocation) {
  const RecordLayout* layout = find_record(invocation.command());
  if (layout == nullptr) {
    // Only the command table's rows of the records lead here.
    invocation.wipe_arguments();
    invocation.reject(ortavo::shell::command_not_found_text(invocation.command()));
    co_return;
  }
  co_await run_secret_command(*layout, std::move(invocation));
}

}  // namespace ortavo_app::ipc::secrets
