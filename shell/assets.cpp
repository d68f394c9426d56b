#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace ortavo::shell {

bool is_app_address(std::string_view uri) {
  return uri.starts_with(app_origin) && uri.substr(app_origin.size()).starts_with('/');
}

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets, std::string_view path) {
  auto found = std::ranges::find(assets, path, &EmbeddedAsset::path);
  return found == assets.end() ? nullptr : &*found;
}

std::expected<std::vector<std::uint8_t>, AssetError> decode_brotli(std::span<const std::uint8_t> compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::unexpected(AssetError{"brotli decoder unavailable"});
  std::vector<std::uint8_t> out;
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_in = compressed.size();
  std::uint8_t buffer[64 * 1024];
  BrotliDecoderResult result;
  do {
    std::uint8_t* next_out = buffer;
    std::size_t available_out = sizeof buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), buffer, next_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  const bool complete = result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0;
  BrotliDecoderDestroyInstance(state);
  if (!complete) return std::unexpected(AssetError{"embedded file is not a complete brotli stream"});
  return out;
}

}  // namespace ortavo::shell
