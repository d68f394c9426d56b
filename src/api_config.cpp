#include "api_config.hpp"

#include <exception>
#include <thread>

#include "app_data.hpp"
#include "common/json.hpp"
#include "common/percent.hpp"
#include "common/text.hpp"
#include "platform/files.hpp"

namespace ortavo_app::api_config {

namespace json = ortavo::json;

namespace {

bool unsafe_byte(unsigned char byte) { return byte < 0x21 || byte == 0x7F || byte == '"'; }

ipc::ErrorPair open_error(std::string_view message) { return {std::string(open_error_code), std::string(message)}; }

// A string or null; anything else spoils the file.
bool read_member(const json::Value& value, std::optional<std::string>& into) {
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  into = value.get<std::string>();
  return true;
}

}  // namespace

bool is_allowed_url(std::string_view url) {
  for (unsigned char byte : url)
    if (unsafe_byte(byte)) return false;
  const auto separator = url.find("://");
  if (separator == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, separator);
  const std::string_view rest = url.substr(separator + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty()) return false;
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == 1) return false;
    host = close == std::string_view::npos ? authority : authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
    if (host.empty()) return false;
  }
  if (scheme == "https") return true;
  if (scheme == "http") return host == "localhost" || host == "127.0.0.1" || host == "::1";
  return false;
}

std::expected<void, ipc::ErrorPair> open_in_browser(ortavo::shell::UrlOpener* opener, std::string_view url) {
  if (!is_allowed_url(url) || url.find('\0') != std::string_view::npos)
    return std::unexpected(open_error(refused_message));
  if (opener == nullptr) return std::unexpected(open_error(failed_message));
  bool opened = false;
  try {
    // The desktop's opener may block on its handler; the caller waits, but its own state is never touched.
    std::thread thread(
        [&opened, opener, address = std::string(url)] { opened = opener->open_url(address).has_value(); });
    thread.join();
  } catch (const std::exception&) {
    return std::unexpected(open_error(failed_message));
  }
  if (!opened) return std::unexpected(open_error(failed_message));
  return {};
}

std::optional<FileValues> parse_api_config_file(std::string_view text) {
  auto document = json::parse(text);
  if (!document || !document->duplicates.empty()) return std::nullopt;
  const json::Value& value = document->value;
  FileValues values;
  if (value.is_object()) {
    if (auto found = value.find("websiteUrl"); found != value.end() && !read_member(*found, values.website_url))
      return std::nullopt;
    if (auto found = value.find("checkoutUrl"); found != value.end() && !read_member(*found, values.checkout_url))
      return std::nullopt;
    return values;
  }
  if (value.is_array() && value.size() == 2) {
    if (!read_member(value[0], values.website_url) || !read_member(value[1], values.checkout_url)) return std::nullopt;
    return values;
  }
  return std::nullopt;
}

ApiConfig build_api_config(const ConfigSources& sources) {
  FileValues file;
  if (sources.file_text)
    if (auto parsed = parse_api_config_file(*sources.file_text)) file = std::move(*parsed);
  const auto variable = [&](std::string_view name) -> std::optional<std::string> {
    if (!sources.environment) return std::nullopt;
    auto value = sources.environment(name);
    if (!value || value->empty() || !ortavo::text::is_valid_utf8(*value)) return std::nullopt;
    return value;
  };

  ApiConfig config;
  std::optional<std::string> website = variable("ZOVA_SITE_URL");
  if (!website) website = file.website_url;
  // A refused value falls to the built-in address, never back to the file's.
  config.website_url = website && is_allowed_url(*website) ? *website : std::string(default_website_url);

  std::optional<std::string> checkout = variable("ZOVA_CHECKOUT_URL");
  if (!checkout) checkout = file.checkout_url;
  if (checkout && !ortavo::text::trim_white_space(*checkout).empty()) config.checkout_url = std::move(checkout);
  return config;
}

const ApiConfig& load_api_config() {
  static const ApiConfig config = [] {
    ConfigSources sources;
    sources.environment = ortavo::platform::process::system_environment();
    if (auto path = app_data::app_data_path(sources.environment, file_name))
      if (auto text = ortavo::platform::files::read_file(*path)) sources.file_text = std::move(*text);
    return build_api_config(sources);
  }();
  return config;
}

std::string subscription_url(std::string_view website_url) {
  std::string_view base = website_url.substr(0, website_url.find_first_of("?#"));
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base) + std::string(subscription_path);
}

std::string checkout_address(const ApiConfig& config, std::string_view plan) {
  std::string candidate;
  if (!config.checkout_url) {
    candidate = subscription_url(config.website_url);
  } else {
    candidate = *config.checkout_url;
    constexpr std::string_view placeholder = "{plan}";
    const std::string encoded = ortavo::percent::encode(plan);
    for (auto at = candidate.find(placeholder); at != std::string::npos;
         at = candidate.find(placeholder, at + encoded.size()))
      candidate.replace(at, placeholder.size(), encoded);
  }
  if (is_allowed_url(candidate)) return candidate;
  if (std::string page = subscription_url(config.website_url); is_allowed_url(page)) return page;
  return config.website_url;
}

}  // namespace ortavo_app::api_config
