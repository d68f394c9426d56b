#include "shell/gtk/app_protocol.hpp"

#include <libsoup/soup.h>

#include <string>

#include "shell/assets.hpp"

namespace ortavo::shell::gtk {
namespace {

struct Protocol {
  const AppConfig& config;
  BridgeRequests bridge;
};

// Bytes over the body itself, moved in and freed with them: the answer is not copied.
template <typename Body>
GBytes* bytes_of(Body body) {
  auto* held = new Body(std::move(body));
  return g_bytes_new_with_free_func(
      held->data(), held->size(), +[](gpointer data) { delete static_cast<Body*>(data); }, held);
}

// Finishes the request with `bytes` (taken over) and these headers besides the type.
void finish(WebKitURISchemeRequest* request, unsigned status, const char* mime, GBytes* bytes,
            SoupMessageHeaders* headers) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime);
  // The headers replace what set_content_type gave, so the type goes in with them.
  soup_message_headers_append(headers, "Content-Type", mime);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void answer(WebKitURISchemeRequest* request, const AppConfig& config, unsigned status, const char* mime,
            std::vector<std::uint8_t> body) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!config.content_security_policy.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", config.content_security_policy.c_str());
  finish(request, status, mime, bytes_of(std::move(body)), headers);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& protocol = *static_cast<const Protocol*>(data);
  const AppConfig& config = protocol.config;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri && std::string_view(uri).starts_with(bridge_origin)) {
    protocol.bridge(request);
    return;
  }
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

void register_app_protocol(WebKitWebContext* context, const AppConfig& config, BridgeRequests bridge) {
  const std::string scheme(app_scheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), serve, new Protocol{config, std::move(bridge)},
      +[](gpointer data) { delete static_cast<Protocol*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void answer_bridge_request(WebKitURISchemeRequest* request, unsigned status, std::string body) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = asked ? soup_message_headers_get_one(asked, "Origin") : nullptr;
  if (origin && origin == app_origin) {
    const std::string ours(app_origin);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", ours.c_str());
  }
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  finish(request, status, "application/json", bytes_of(std::move(body)), headers);
}

}  // namespace ortavo::shell::gtk
