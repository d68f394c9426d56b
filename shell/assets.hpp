// The embedded front-end files: found by exact request path, brotli-decoded when requested.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_config.hpp"

namespace ortavo::shell {

// True when the address lies on the application's own origin ("ortavo-app://localhost/..."); navigation
// anywhere else is refused.
bool is_app_address(std::string_view uri);

// Exact, case-sensitive path match: "/INDEX.HTML" is not "/index.html". Null when the table lacks it.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets, std::string_view path);

struct AssetError {
  std::string text;
};
// Decodes one complete brotli stream; a truncated or corrupt one is an error, never a partial file.
std::expected<std::vector<std::uint8_t>, AssetError> decode_brotli(std::span<const std::uint8_t> compressed);

}  // namespace ortavo::shell
