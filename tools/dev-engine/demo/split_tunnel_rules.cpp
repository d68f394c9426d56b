#include "tools/dev-engine/demo/split_tunnel_rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <vector>

namespace ortavo::dev_engine::demo::split_rules {

namespace {

Json outcome(bool valid, std::string_view kind, std::string canonical, std::string display, std::string_view error) {
    Json answer{{"valid", valid}};
    answer["kind"] = kind.empty() ? Json(nullptr) : Json(std::string(kind));
    answer["canonicalValue"] = valid ? Json(std::move(canonical)) : Json(nullptr);
    answer["display"] = valid ? Json(std::move(display)) : Json(nullptr);
    answer["errorCode"] = error.empty() ? Json(nullptr) : Json(std::string(error));
    return answer;
}

Json refusal(std::string_view error) { return outcome(false, "", {}, {}, error); }

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::optional<unsigned> number(std::string_view text, unsigned most) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > most) return std::nullopt;
    return value;
}

std::vector<std::string_view> split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t at = text.find(by, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// An IPv4 address, or a range with its host bits cleared.
std::optional<Json> ipv4(std::string_view text) {
    const std::size_t slash = text.find('/');
    const auto parts = split(text.substr(0, slash), '.');
    if (parts.size() != 4) return std::nullopt;
    std::uint32_t address = 0;
    for (auto part : parts) {
        auto octet = number(part, 255);
        if (!octet) return std::nullopt;
        address = (address << 8) | *octet;
    }
    std::string kind = "ip";
    if (slash != std::string_view::npos) {
        auto prefix = number(text.substr(slash + 1), 32);
        if (!prefix) return std::nullopt;
        kind = "cidr";
        if (*prefix < 32) address &= *prefix == 0 ? 0 : ~((std::uint32_t{1} << (32 - *prefix)) - 1);
        text = text.substr(slash);
    }
    std::string canonical = std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
                            std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
    if (kind == "cidr") canonical += std::string(text);
    return outcome(true, kind, canonical, canonical, "");
}

bool domain_label(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    return std::ranges::all_of(label, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

}  // namespace

Json validate_matcher(std::string_view kind, std::string_view raw) {
    const std::string_view value = trim(raw);
    if (value.empty()) return refusal("empty");
    if (std::ranges::any_of(value, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return refusal("not_ascii");
    if (value.size() > 253) return refusal("too_long");
    static constexpr std::array<std::string_view, 6> known{"", "domain_exact", "domain_suffix", "ip", "cidr", "app"};
    if (std::ranges::find(known, kind) == known.end()) return refusal("unsupported_kind");
    std::string text = lower(value);

    if (kind == "app" || (kind.empty() && text.ends_with(".exe"))) {
        const std::size_t cut = text.find_last_of("/\\");
        std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
        if (name.empty()) return refusal("invalid_domain");
        return outcome(true, "app", name, name, "");
    }
    if (auto address = ipv4(text)) return *address;
    if (text.find(':') != std::string::npos) {
        const bool hex = std::ranges::all_of(text, [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '/' || c == '.';
        });
        if (!hex || text.find(":::") != std::string::npos) return refusal("invalid_address");
        const std::string v6kind = text.find('/') != std::string::npos ? "cidr" : "ip";
        return outcome(true, v6kind, text, text, "");
    }
    if (std::ranges::all_of(text,
                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '/'; }))
        return refusal("invalid_address");

    bool wildcard = false;
    if (text.starts_with("*.")) {
        wildcard = true;
        text.erase(0, 2);
    }
    while (text.starts_with('.')) text.erase(0, 1);
    while (text.ends_with('.')) text.pop_back();
    const auto labels = split(text, '.');
    if (labels.size() < 2 || !std::ranges::all_of(labels, domain_label)) return refusal("invalid_domain");
    const std::string_view top = labels.back();
    if (std::ranges::all_of(top, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return refusal("invalid_domain");
    const bool exact = kind == "domain_exact" && !wildcard;
    return outcome(true, exact ? "domain_exact" : "domain_suffix", text, exact ? text : "*." + text, "");
}

static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string base64url_encode(std::string_view bytes) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (unsigned char byte : bytes) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += kAlphabet[(bits >> count) & 63];
        }
    }
    if (count > 0) out += kAlphabet[(bits << (6 - count)) & 63];
    return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const std::size_t at = kAlphabet.find(c);
        if (at == std::string_view::npos) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(at);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 255);
        }
    }
    return out;
}

std::string share_link(const Json& config) {
    Json rules = Json::array();
    for (const Json& rule : config.value("matchers", Json::array()))
        rules.push_back(Json{{"kind", rule.value("kind", "")}, {"value", rule.value("value", "")}});
    const Json body{
        {"v", 1},
        {"name", config.value("name", "")},
        {"description",
         config.contains("description") && config["description"].is_string() ? config["description"] : Json("")},
        {"matchers", rules}};
    return "ortavo://split-set/1/" + base64url_encode(body.dump());
}

std::optional<std::string> share_token(std::string_view text) {
    text = trim(text);
    constexpr std::string_view scheme = "ortavo://split-set/";
    if (!text.starts_with(scheme)) return std::nullopt;
    text.remove_prefix(scheme.size());
    const std::size_t slash = text.find('/');
    if (slash == 0 || slash == std::string_view::npos) return std::nullopt;
    if (!std::ranges::all_of(text.substr(0, slash), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const std::string_view token = text.substr(slash + 1);
    if (token.empty() || token.find_first_not_of(kAlphabet) != std::string_view::npos) return std::nullopt;
    return std::string(token);
}

}  // namespace ortavo::dev_engine::demo::split_rules
