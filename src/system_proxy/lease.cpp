#include "system_proxy/lease.hpp"

#include <array>
#include <charconv>
#include <span>

#include "common/utf16.hpp"

namespace ortavo_app::system_proxy {

namespace json = ortavo::json;
namespace steps = ortavo::platform::file_steps;

namespace {

// ---- writing ----

template <class Units>
void put_numbers(std::string& out, const Units& units) {
  out += '[';
  bool first = true;
  for (auto unit : units) {
    if (!first) out += ',';
    first = false;
    out += std::to_string(static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<decltype(unit)>>(unit)));
  }
  out += ']';
}

void put_options(std::string& out, const Options& options) {
  out += "{\"flags\":" + std::to_string(options.flags) + ",\"server\":";
  put_numbers(out, options.server);
  out += ",\"bypass\":";
  put_numbers(out, options.bypass);
  out += ",\"pac_url\":";
  put_numbers(out, options.pac_url);
  out += '}';
}

void put_snapshot(std::string& out, const Snapshot& snapshot) {
  out += "{\"options\":";
  put_options(out, snapshot.options);
  out += ",\"values\":{";
  bool first = true;
  for (const auto& [name, value] : snapshot.values) {
    if (!first) out += ',';
    first = false;
    out += json::quote(name) + ':';
    if (!value) {
      out += "null";
      continue;
    }
    out += "{\"kind\":" + std::to_string(value->kind) + ",\"bytes\":";
    put_numbers(out, value->bytes);
    out += '}';
  }
  out += "}}";
}

// ---- reading ----

// The members of a record by the table's order, from an object (any order,
// unknown members skipped) or from an array of exactly that many values. A
// missing member is null in the result; the caller decides whether that is
// allowed.
template <std::size_t N>
std::optional<std::array<const json::Value*, N>> members(const json::Value& value,
                                                         const std::array<const char*, N>& names) {
  std::array<const json::Value*, N> out{};
  if (value.is_array()) {
    if (value.size() != N) return std::nullopt;
    for (std::size_t i = 0; i < N; ++i) out[i] = &value[i];
    return out;
  }
  if (!value.is_object()) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    auto it = value.find(names[i]);
    out[i] = it == value.end() ? nullptr : &*it;
  }
  return out;
}

std::optional<std::uint64_t> unsigned_at_most(const json::Value* value, std::uint64_t maximum) {
  if (!value || !value->is_number_unsigned()) return std::nullopt;
  const auto number = value->get<std::uint64_t>();
  if (number > maximum) return std::nullopt;
  return number;
}

template <class Out>
std::optional<Out> numbers(const json::Value* value, std::uint64_t maximum) {
  if (!value || !value->is_array()) return std::nullopt;
  Out out;
  out.reserve(value->size());
  for (const auto& element : *value) {
    auto number = unsigned_at_most(&element, maximum);
    if (!number) return std::nullopt;
    out.push_back(static_cast<typename Out::value_type>(*number));
  }
  return out;
}

std::optional<RawValue> raw_value_from_json(const json::Value& value) {
  auto m = members<2>(value, {"kind", "bytes"});
  if (!m) return std::nullopt;
  auto kind = unsigned_at_most((*m)[0], UINT32_MAX);
  auto bytes = numbers<std::string>((*m)[1], 255);
  if (!kind || !bytes) return std::nullopt;
  return RawValue{static_cast<std::uint32_t>(*kind), std::move(*bytes)};
}

}  // namespace

std::string proxy_options_to_json(const Options& options) {
  std::string out;
  put_options(out, options);
  return out;
}

std::string snapshot_to_json(const Snapshot& snapshot) {
  std::string out;
  put_snapshot(out, snapshot);
  return out;
}

std::string lease_to_json(const Lease& lease) {
  std::string out = "{\"version\":" + std::to_string(lease.version) + ",\"before\":";
  put_snapshot(out, lease.before);
  out += ",\"target\":";
  put_options(out, lease.target);
  out += ",\"installed\":";
  if (lease.installed)
    put_snapshot(out, *lease.installed);
  else
    out += "null";
  out += lease.restoring ? ",\"restoring\":true}" : ",\"restoring\":false}";
  return out;
}

std::optional<Options> proxy_options_from_json(const json::Value& value) {
  auto m = members<4>(value, {"flags", "server", "bypass", "pac_url"});
  if (!m) return std::nullopt;
  auto flags = unsigned_at_most((*m)[0], UINT32_MAX);
  auto server = numbers<std::u16string>((*m)[1], 65535);
  auto bypass = numbers<std::u16string>((*m)[2], 65535);
  auto pac_url = numbers<std::u16string>((*m)[3], 65535);
  if (!flags || !server || !bypass || !pac_url) return std::nullopt;
  return Options{static_cast<std::uint32_t>(*flags), std::move(*server), std::move(*bypass), std::move(*pac_url)};
}

std::optional<Snapshot> snapshot_from_json(const json::Value& value) {
  auto m = members<2>(value, {"options", "values"});
  if (!m || !(*m)[0] || !(*m)[1] || !(*m)[1]->is_object()) return std::nullopt;
  auto options = proxy_options_from_json(*(*m)[0]);
  if (!options) return std::nullopt;
  Snapshot snapshot{std::move(*options), {}};
  for (const auto& [name, entry] : (*m)[1]->items()) {
    if (entry.is_null()) {
      snapshot.values.emplace(name, std::nullopt);
      continue;
    }
    auto raw = raw_value_from_json(entry);
    if (!raw) return std::nullopt;
    snapshot.values.emplace(name, std::move(*raw));
  }
  return snapshot;
}

std::optional<Lease> lease_from_json(const json::Value& value) {
  auto m = members<5>(value, {"version", "before", "target", "installed", "restoring"});
  if (!m) return std::nullopt;
  const auto& [version_v, before_v, target_v, installed_v, restoring_v] = *m;
  auto version = unsigned_at_most(version_v, UINT32_MAX);
  if (!version || !before_v || !target_v || !restoring_v || !restoring_v->is_boolean()) return std::nullopt;
  auto before = snapshot_from_json(*before_v);
  auto target = proxy_options_from_json(*target_v);
  if (!before || !target) return std::nullopt;
  Lease lease{static_cast<std::uint32_t>(*version), std::move(*before), std::move(*target), std::nullopt,
              restoring_v->get<bool>()};
  if (installed_v && !installed_v->is_null()) {
    auto installed = snapshot_from_json(*installed_v);
    if (!installed) return std::nullopt;
    lease.installed = std::move(*installed);
  }
  return lease;
}

std::optional<Lease> lease_parse(std::string_view text) {
  auto document = json::parse(text);
  if (!document || !document->duplicates.empty()) return std::nullopt;
  return lease_from_json(document->value);
}

bool snapshot_is_complete(const Snapshot& snapshot) {
  if (snapshot.values.size() != std::size(snapshot_names)) return false;
  for (auto name : snapshot_names) {
    auto it = snapshot.values.find(std::string(name));
    if (it == snapshot.values.end()) return false;
    if (it->second && it->second->bytes.size() > max_value_bytes) return false;
  }
  return true;
}

bool lease_is_valid(const Lease& lease) {
  if (lease.version != 1) return false;
  auto server = ortavo::utf16::to_utf8(lease.target.server);
  if (!server || !server->starts_with("http=")) return false;
  const std::string_view rest = std::string_view(*server).substr(5);
  const auto split = rest.find(";https=");
  if (split == std::string_view::npos) return false;
  const auto http = rest.substr(0, split);
  if (http != rest.substr(split + 7) || !parse_loopback_listener(http)) return false;
  if (lease.target.flags != 3) return false;
  if (lease.target.pac_url != lease.before.options.pac_url) return false;
  if (lease.target.bypass != lease_bypass) return false;
  if (!snapshot_is_complete(lease.before)) return false;
  if (lease.installed && (lease.installed->options != lease.target || !snapshot_is_complete(*lease.installed)))
    return false;
  return true;
}

Lease lease_clone(const Lease& lease) { return lease; }

std::string LoopbackListener::text() const { return "127.0.0.1:" + std::to_string(port); }

std::optional<LoopbackListener> parse_loopback_listener(std::string_view text,
                                                        std::optional<std::uint64_t> required_port) {
  constexpr std::string_view host = "127.0.0.1:";
  if (!text.starts_with(host)) return std::nullopt;
  const auto digits = text.substr(host.size());
  if (digits.empty() || digits.size() > 5 || digits[0] == '0') return std::nullopt;
  std::uint32_t port = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535) return std::nullopt;
  if (required_port && *required_port != port) return std::nullopt;
  return LoopbackListener{static_cast<std::uint16_t>(port)};
}

std::filesystem::path lease_temporary_path(const std::filesystem::path& lease_path) {
  auto temporary = lease_path;
  temporary.replace_extension(".json.tmp");
  return temporary;
}

ProxyStatus lease_write(steps::FileSteps& files, const std::optional<std::filesystem::path>& lease_path,
                        const Lease& lease) {
  if (!lease_path) return Failed{ProxyFailure::lease_error};
  if (!files.create_folders(lease_path->parent_path())) return Failed{ProxyFailure::lease_error};
  const std::string text = lease_to_json(lease);
  if (!lease_is_valid(lease) || text.size() > max_lease_bytes) return Failed{ProxyFailure::lease_error};
  const auto temporary = lease_temporary_path(*lease_path);
  {
    auto file = files.open_temporary(temporary);
    if (!file) return Failed{ProxyFailure::lease_error};
    // A failure here leaves the temporary file; the next write replaces it.
    if (!files.write(*file, text) || !files.flush(*file)) return Failed{ProxyFailure::lease_error};
  }
  if (!files.move_replace(temporary, *lease_path)) return Failed{ProxyFailure::lease_error};
  return {};
}

ProxyStatus lease_remove(steps::FileSteps& files, const std::optional<std::filesystem::path>& lease_path) {
  if (!lease_path) return Failed{ProxyFailure::lease_error};
  auto removed = files.remove(*lease_path);
  if (removed || removed.error().kind == ortavo::io::IoKind::not_found) return {};
  return Failed{ProxyFailure::lease_error};
}

ProxyResult<std::optional<Lease>> load_lease(steps::FileSteps& files,
                                             const std::optional<std::filesystem::path>& lease_path) {
  if (!lease_path) return Failed{ProxyFailure::lease_error};
  auto entry = files.examine(*lease_path);
  if (!entry) {
    if (entry.error().kind == ortavo::io::IoKind::not_found) return std::nullopt;
    return Failed{ProxyFailure::lease_error};
  }
  // A link of any kind is refused: the file must be our own, not something it points at.
  if (entry->kind != steps::EntryKind::regular || entry->size > max_lease_bytes)
    return Failed{ProxyFailure::lease_error};
  auto text = files.read(*lease_path);
  if (!text || text->size() > max_lease_bytes) return Failed{ProxyFailure::lease_error};
  auto lease = lease_parse(*text);
  if (!lease || !lease_is_valid(*lease)) return Failed{ProxyFailure::lease_error};
  return lease;
}

}  // namespace ortavo_app::system_proxy
