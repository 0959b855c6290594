#include "lib/tray_icon.h"

#include <cstdint>
#include <string>

#include "support/identity.h"

namespace zorv::lib {
namespace {

constexpr std::uint8_t kPixels[] = {
#include "lib/tray_icon_pixels.inc"
};
static_assert(sizeof kPixels == kTrayIconSize * kTrayIconSize * 4);

}  // namespace

platform::shell::TraySpec tray_spec() {
  platform::shell::TraySpec spec;
  spec.rgba.assign(std::begin(kPixels), std::end(kPixels));
  spec.width = spec.height = kTrayIconSize;
  spec.template_image = true;
  spec.tooltip = std::string(identity::kProductName);
  return spec;
}

}  // namespace zorv::lib
