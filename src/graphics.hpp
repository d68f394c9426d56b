#pragma once
// What draws this machine's GL, as far as the client cares: a software rasteriser or not.

#include <string_view>

namespace ortavo_app::graphics {

// Whether a GL renderer name (GL_RENDERER) names a software rasteriser: llvmpipe, softpipe, SwiftShader,
// a "software rasterizer/renderer/adapter", Microsoft's basic render driver; any case.
bool software_renderer(std::string_view name);

}  // namespace ortavo_app::graphics
