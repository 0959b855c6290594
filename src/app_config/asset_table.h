// What the build generates from the built front end (cmake/embed_assets.mjs).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "app_config/assets.h"

namespace zorv::app_config {

struct PageScriptHashes {
  std::string_view page;                     // "/index.html"
  std::span<const std::string_view> hashes;  // its inline scripts, "'sha256-...'"
};

struct AssetTable {
  std::span<const Asset> assets;                    // sorted by path, byte order
  std::span<const std::string_view> script_hashes;  // one per JavaScript file, for every page
  std::span<const PageScriptHashes> pages;          // one per HTML file
};

const AssetTable& asset_table();

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string_view rgba;  // 8-bit RGBA, row by row
};

// The first PNG of the bundle icons, decoded when the executable was built.
const RgbaImage& default_window_icon_image();

}  // namespace zorv::app_config
