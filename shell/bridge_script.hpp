// The script the shell injects at document start into every page of ours: window.__ORTAVO__.
#pragma once

#include <string>
#include <string_view>

namespace ortavo::shell {

// The name of the script message handler the page posts to.
inline constexpr std::string_view bridge_handler_name = "ortavo";

// The bridge script for a page of the window with this label. The label is JSON-encoded into the script; every
// answer and delivery later travels as JSON text through the handler and the delivery function, never as script.
std::string bridge_script(std::string_view window_label);

}  // namespace ortavo::shell
