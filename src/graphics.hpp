#pragma once
// What draws this machine's GL, as far as the client cares: a software rasteriser or not.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ortavo_app::graphics {

// Whether a GL renderer name (GL_RENDERER) names a software rasteriser: llvmpipe, softpipe, SwiftShader,
// a "software rasterizer/renderer/adapter", Microsoft's basic render driver; any case.
bool software_renderer(std::string_view name);

// Whether web views compose through GL: not on a software rasteriser (each small change of the page would
// re-compose the whole window on the CPU); where the renderer is unknown, as the web engine decides.
bool composite_with_gl(const std::optional<std::string>& renderer);

// The renderer's name as the probe program reports it, or nothing. The GL driver loads into the probe, a
// child of its own, never into the caller.
std::optional<std::string> ask_renderer(const std::filesystem::path& probe);

}  // namespace ortavo_app::graphics
