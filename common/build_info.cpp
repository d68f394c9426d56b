#include "common/build_info.hpp"

#ifndef ORTAVO_WEBVIEW_RUNTIME_VERSION
#define ORTAVO_WEBVIEW_RUNTIME_VERSION ""
#endif

namespace ortavo::build_info {

std::string_view webview_runtime_version() { return ORTAVO_WEBVIEW_RUNTIME_VERSION; }

}  // namespace ortavo::build_info
