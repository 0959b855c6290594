#include "app_config/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "app_config/app_config.h"
#include "app_config/asset_table.h"

namespace zorv::app_config {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// The decoded size is not stored, so decode in chunks.
Result<std::string> brotli_decode(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return make_error("out of memory");
  std::string out;
  std::size_t available_in = compressed.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::uint8_t buffer[1 << 16];
  for (;;) {
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(next_out - buffer));
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return make_error("trailing bytes after the Brotli stream");
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
      return make_error("truncated Brotli stream");
    return make_error(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
  }
}

}  // namespace

const Asset* find_asset(std::string_view path) {
  const auto assets = asset_table().assets;
  const auto found =
      std::lower_bound(assets.begin(), assets.end(), path,
                       [](const Asset& asset, std::string_view key) { return asset.path < key; });
  if (found == assets.end() || found->path != path) return nullptr;
  return &*found;
}

Response serve(std::string_view path) {
  if (path == "/") path = "/index.html";
  Response response;
  const Asset* asset = find_asset(path);
  if (asset == nullptr) {
    response.status = 404;
    response.headers.emplace_back("Content-Type", "text/plain");
    return response;
  }
  auto body = brotli_decode(asset->brotli_body);
  if (!body) {
    // Only a broken build gets here.
    response.status = 500;
    response.headers.emplace_back("Content-Type", "text/plain");
    response.body = "cannot decode " + std::string(path) + ": " + body.error();
    return response;
  }
  response.status = 200;
  response.headers.emplace_back("Content-Type", std::string(asset->content_type));
  if (asset->content_type == "text/html") {
    response.headers.emplace_back("Content-Security-Policy", policy_for_page(asset->path));
  }
  response.body = std::move(*body);
  return response;
}

}  // namespace zorv::app_config
