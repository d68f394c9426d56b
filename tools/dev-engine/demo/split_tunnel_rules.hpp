// What the demo engine checks and makes for split tunnelling: rule validation and the share token inside a
// share link.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ortavo::dev_engine::demo::split_rules {

using Json = nlohmann::json;

// {"valid", "kind", "canonicalValue", "display", "errorCode"} for a typed rule; `kind` may be empty.
Json validate_matcher(std::string_view kind, std::string_view value);

std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);

// The link "ortavo://split-set/1/<token>" whose token carries the set's name, description and rules.
std::string share_link(const Json& config);
// The token of a share link when the text is one, else nullopt.
std::optional<std::string> share_token(std::string_view text);

}  // namespace ortavo::dev_engine::demo::split_rules
