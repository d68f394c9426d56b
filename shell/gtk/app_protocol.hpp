// The application protocol on WebKitGTK: the embedded files from memory, by exact path, with the security
// policy on every answer; and the page bridge's requests, handed on as they come.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/app_config.hpp"

namespace ortavo::shell::gtk {

// Main thread: a request to the bridge's origin, not yet checked. It is answered once, now or later, with
// answer_bridge_request.
using BridgeRequests = std::function<void(WebKitURISchemeRequest*)>;

// Registers the scheme on the context as secure and CORS-enabled, answering from the config's assets and handing
// the bridge's requests to `bridge`. The config must outlive the context.
void register_app_protocol(WebKitWebContext* context, const AppConfig& config, BridgeRequests bridge);

// Main thread: answers a bridge request with JSON text, taken over. Only our own pages may read the answer.
void answer_bridge_request(WebKitURISchemeRequest* request, unsigned status, std::string body);

}  // namespace ortavo::shell::gtk
