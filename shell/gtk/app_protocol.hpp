// The application protocol on WebKitGTK: the embedded files from memory, by exact path, with the security
// policy on every answer.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/app_config.hpp"

namespace ortavo::shell::gtk {

// Registers the scheme on the context as secure and CORS-enabled, answering from the config's assets. The
// config must outlive the context.
void register_app_protocol(WebKitWebContext* context, const AppConfig& config);

}  // namespace ortavo::shell::gtk
