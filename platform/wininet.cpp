#include "platform/wininet.hpp"

#include <algorithm>

#include "common/utf16.hpp"

namespace ortavo::platform::wininet {

namespace {

void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::optional<std::uint32_t> take_u32(std::string_view& in) {
  if (in.size() < 4) return std::nullopt;
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(4);
  return value;
}

std::optional<std::u16string> take_text(std::string_view& in) {
  auto length = take_u32(in);
  if (!length || *length > in.size() / 2) return std::nullopt;
  auto units = utf16::from_bytes_le(in.substr(0, std::size_t{*length} * 2));
  in.remove_prefix(std::size_t{*length} * 2);
  return units;
}

registry::RegValue text_value(std::u16string_view units) {
  return registry::RegValue::from_windows(static_cast<std::uint32_t>(registry::ValueType::sz),
                                          utf16::to_bytes_le(units) + std::string(2, '\0'));
}

ProxyEndpoint endpoint_of(std::u16string_view text) {
  const auto colon = text.rfind(u':');
  if (colon == std::u16string_view::npos) return {std::u16string(text), 0};
  const auto digits = text.substr(colon + 1);
  int port = 0;
  bool number = !digits.empty() && digits.size() <= 5;
  for (char16_t unit : digits) {
    if (unit < u'0' || unit > u'9') number = false;
    if (number) port = port * 10 + (unit - u'0');
  }
  if (!number || port > 65535) port = 0;
  return {std::u16string(text.substr(0, colon)), port};
}

}  // namespace

std::map<std::u16string, ProxyEndpoint> proxy_endpoints(std::u16string_view server) {
  std::map<std::u16string, ProxyEndpoint> out;
  while (!server.empty()) {
    const auto end = server.find(u';');
    const auto entry = server.substr(0, end);
    server.remove_prefix(end == std::u16string_view::npos ? server.size() : end + 1);
    if (entry.empty()) continue;
    const auto equals = entry.find(u'=');
    if (equals == std::u16string_view::npos) {
      for (auto protocol : proxy_protocols) out[std::u16string(protocol)] = endpoint_of(entry);
      continue;
    }
    out[std::u16string(entry.substr(0, equals))] = endpoint_of(entry.substr(equals + 1));
  }
  return out;
}

std::u16string proxy_server_text(const std::map<std::u16string, ProxyEndpoint>& endpoints) {
  std::u16string out;
  auto add = [&out](std::u16string_view protocol, const ProxyEndpoint& endpoint) {
    if (endpoint.host.empty() && endpoint.port == 0) return;
    if (!out.empty()) out += u';';
    out += protocol;
    out += u'=';
    out += endpoint.host;
    out += u':';
    out += utf16::from_utf8(std::to_string(endpoint.port));
  };
  for (auto protocol : proxy_protocols)
    if (auto it = endpoints.find(std::u16string(protocol)); it != endpoints.end()) add(protocol, it->second);
  for (const auto& [protocol, endpoint] : endpoints)
    if (std::find(proxy_protocols.begin(), proxy_protocols.end(), protocol) == proxy_protocols.end())
      add(protocol, endpoint);
  return out;
}

std::string encode_options(const PerConnectionOptions& options) {
  std::string out;
  put_u32(out, 1);
  put_u32(out, options.flags);
  for (const auto* text : {&options.server, &options.bypass, &options.pac_url}) {
    put_u32(out, static_cast<std::uint32_t>(text->size()));
    out += utf16::to_bytes_le(*text);
  }
  return out;
}

std::optional<PerConnectionOptions> decode_options(std::string_view bytes) {
  auto version = take_u32(bytes);
  if (!version || *version != 1) return std::nullopt;
  PerConnectionOptions options;
  auto flags = take_u32(bytes);
  if (!flags) return std::nullopt;
  options.flags = *flags;
  for (auto* text : {&options.server, &options.bypass, &options.pac_url}) {
    auto units = take_text(bytes);
    if (!units) return std::nullopt;
    *text = std::move(*units);
  }
  if (!bytes.empty()) return std::nullopt;
  return options;
}

void write_plain_values(registry::Registry& registry, const PerConnectionOptions& options, bool& ok) {
  auto key = registry.create_key(registry::Root::current_user, internet_settings_key);
  if (!key) {
    ok = false;
    return;
  }
  const std::pair<std::string_view, registry::RegValue> values[] = {
      {"ProxyEnable", registry::RegValue::dword((options.flags & proxy_type_proxy) != 0 ? 1 : 0)},
      {"ProxyServer", text_value(options.server)},
      {"ProxyOverride", text_value(options.bypass)},
      {"AutoConfigURL", text_value(options.pac_url)},
  };
  for (const auto& [name, value] : values) {
    if (!registry.write_value(*key, name, value)) ok = false;
  }
}

std::optional<PerConnectionOptions> ModelledProxyOptions::query() {
  auto key = registry_.open_key(registry::Root::current_user, connections_key, registry::Access::read);
  if (!key) {
    if (key.error().status == registry::status_not_found) return PerConnectionOptions{};
    return std::nullopt;
  }
  auto stored = registry_.read_value(*key, default_connection_value);
  if (!stored) {
    if (stored.error().status == registry::status_not_found) return PerConnectionOptions{};
    return std::nullopt;
  }
  return decode_options(stored->windows_bytes());
}

bool ModelledProxyOptions::set(const PerConnectionOptions& options) {
  auto key = registry_.create_key(registry::Root::current_user, connections_key);
  if (!key) return false;
  if (!registry_.write_value(*key, default_connection_value, registry::RegValue::binary(encode_options(options))))
    return false;
  bool ok = true;
  write_plain_values(registry_, options, ok);
  return ok;
}

bool FaultyProxyOptions::failing(Call call) {
  calls.push_back(call);
  auto it = failures_.find(call);
  if (it == failures_.end() || it->second == 0) return false;
  if (it->second > 0) --it->second;
  return true;
}

bool FaultyProxyOptions::changed(bool ok) {
  if (ok && after_change) after_change();
  return ok;
}

std::optional<PerConnectionOptions> FaultyProxyOptions::query() {
  if (failing(Call::query)) return std::nullopt;
  return inner_.query();
}

bool FaultyProxyOptions::set(const PerConnectionOptions& options) {
  if (failing(Call::set)) return false;
  return changed(inner_.set(options));
}

bool FaultyProxyOptions::settings_changed() {
  if (failing(Call::settings_changed)) return false;
  return changed(inner_.settings_changed());
}

bool FaultyProxyOptions::refresh() {
  if (failing(Call::refresh)) return false;
  return changed(inner_.refresh());
}

}  // namespace ortavo::platform::wininet
