#include "shell/gtk/app_protocol.hpp"

#include <libsoup/soup.h>

#include <string>

#include "shell/assets.hpp"

namespace ortavo::shell::gtk {
namespace {

void answer(WebKitURISchemeRequest* request, const AppConfig& config, int status, const char* mime,
            std::vector<std::uint8_t> body) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(body.size()));
  webkit_uri_scheme_response_set_status(response, guint(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime);
  // The headers replace what set_content_type gave, so the type goes in with them.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime);
  if (!config.content_security_policy.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", config.content_security_policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& config = *static_cast<const AppConfig*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const EmbeddedAsset* asset = (uri && is_app_address(uri) && path) ? find_asset(config.assets, path) : nullptr;
  if (asset == nullptr) {
    answer(request, config, 404, "text/plain", {});
    return;
  }
  auto decoded = decode_brotli(asset->brotli);
  if (!decoded) {
    answer(request, config, 500, "text/plain", {});
    return;
  }
  const std::string mime(asset->mime_type);
  answer(request, config, 200, mime.c_str(), std::move(*decoded));
}

}  // namespace

void register_app_protocol(WebKitWebContext* context, const AppConfig& config) {
  const std::string scheme(app_scheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, const_cast<AppConfig*>(&config), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace ortavo::shell::gtk
