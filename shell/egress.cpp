#include "shell/egress.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace ortavo::shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

bool host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The next blank-separated field of `rest`, taken off it; empty at its end.
std::string_view next_field(std::string_view& rest) {
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  const auto field = rest.substr(0, rest.find(' '));
  rest.remove_prefix(field.size());
  return field;
}

}  // namespace

std::optional<std::uint16_t> parse_port(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size() || value < 1 || value > 65535) return std::nullopt;
  return std::uint16_t(value);
}

std::optional<NetworkOrigin> tunnel_target(std::string_view request_head) {
  const auto line_end = request_head.find("\r\n");
  if (line_end == std::string_view::npos) return std::nullopt;
  std::string_view line = request_head.substr(0, line_end);
  constexpr std::string_view method = "CONNECT ";
  if (!line.starts_with(method)) return std::nullopt;
  line.remove_prefix(method.size());
  const auto space = line.find(' ');
  if (space == std::string_view::npos || !line.substr(space + 1).starts_with("HTTP/1.")) return std::nullopt;
  const std::string_view authority = line.substr(0, space);
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = authority.substr(0, colon);
  const auto port = parse_port(authority.substr(colon + 1));
  if (!port) return std::nullopt;
  if (host.starts_with('[') && host.ends_with(']')) {
    host = host.substr(1, host.size() - 2);
    if (host.empty() ||
        !std::ranges::all_of(host, [](char c) { return std::isxdigit((unsigned char)c) || c == ':' || c == '.'; }))
      return std::nullopt;
  } else if (host.empty() || !std::ranges::all_of(host, host_character)) {
    return std::nullopt;
  }
  return NetworkOrigin{lower(host), *port};
}

bool admits(std::span<const NetworkOrigin> admitted, const NetworkOrigin& target) {
  const NetworkOrigin wanted{lower(target.host), target.port};
  return std::ranges::any_of(admitted, [&](const NetworkOrigin& origin) {
    return NetworkOrigin{lower(origin.host), origin.port} == wanted;
  });
}

std::optional<unsigned> tcp_peer_owner(std::string_view tcp_table, std::string_view peer, std::string_view local) {
  // After a header line, one socket a line: "sl: local remote state queues timer retransmits uid ...".
  for (auto at = tcp_table.find('\n'); at != std::string_view::npos;) {
    std::string_view line = tcp_table.substr(at + 1);
    at = tcp_table.find('\n', at + 1);
    line = line.substr(0, line.find('\n'));
    std::string_view fields[8];
    for (auto& field : fields) field = next_field(line);
    if (fields[1] != peer || fields[2] != local) continue;
    unsigned uid = 0;
    const auto [stop, error] = std::from_chars(fields[7].data(), fields[7].data() + fields[7].size(), uid);
    if (error != std::errc{} || stop != fields[7].data() + fields[7].size()) return std::nullopt;
    return uid;
  }
  return std::nullopt;
}

}  // namespace ortavo::shell
