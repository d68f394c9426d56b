#pragma once
// The tray icon's picture: the built-in tray image whenever it decodes, else
// a glyph of our own for the (state, badge) pair, drawn once per process into
// a cache of at most twelve and copied from there. Also the icon state that
// the engine link and the tunnel give while the interface has not taken over.

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "ortavo-ipc/client_error.hpp"
#include "shell/tray.hpp"
#include "tray/model.hpp"

namespace ortavo_app::tray {

inline constexpr std::uint32_t glyph_size = 32;

// A copy of the cached glyph, drawn first when missing. Any thread.
ortavo::shell::TrayImage render_tray_icon(TrayIconState state, bool badge);
// Draws all twelve glyphs (the set-up does this once, before the tray exists).
void fill_tray_glyph_cache();

// Decodes the built-in PNG into RGBA rows; none when it cannot.
using TrayImageDecoder = std::function<std::optional<ortavo::shell::TrayImage>(std::span<const std::uint8_t>)>;

// The picture for a pair: the decoded tray image whatever the pair, or the
// glyph when the image does not decode. A decoded image the tray cannot show
// gives no picture at all.
std::optional<ortavo::shell::TrayImage> tray_icon_image(std::span<const std::uint8_t> png,
                                                        const TrayImageDecoder& decode, TrayIconState state,
                                                        bool badge);

// Unreachable unless the link is ready; then by the tunnel's state text, compared exactly.
TrayIconState tray_icon_for(ortavo::ipc::LinkState link, const std::optional<std::string>& tunnel);

}  // namespace ortavo_app::tray
