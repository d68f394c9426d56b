// Facts fixed when the executable is built.
#pragma once

#include <string_view>

namespace ortavo::build_info {

// The WebKitGTK version the executable was built against: on this machine
// WebKitGTK is the web-view runtime. Empty when the build did not find it.
std::string_view webview_runtime_version();

}  // namespace ortavo::build_info
