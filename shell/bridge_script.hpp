// The script the shell injects at document start into every page of ours: window.__ORTAVO__.
#pragma once

#include <string>
#include <string_view>

namespace ortavo::shell {

// The bridge script for a page of the window with this label. The label is JSON-encoded into the script; every
// message, answer and delivery later travels as JSON text in the bodies of the bridge's requests, never as script.
std::string bridge_script(std::string_view window_label);

}  // namespace ortavo::shell
