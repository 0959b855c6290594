#include "lib/main_window.h"

#include "platform/panel/panel.h"
#include "support/identity.h"
#include "support/log.h"
#include "support/text.h"

namespace zorv::lib {

using platform::shell::Rgba;

platform::shell::WindowParams main_window_params() {
  platform::shell::WindowParams params;
  params.label = std::string(kMainLabel);
  params.entry_path = "/index.html";
  params.title = "";
  params.inner_size = {1000, 900};
  params.min_inner_size = platform::shell::Size{600, 500};
  params.overlay_title_bar = true;
  params.centred = true;
  return params;
}

Status build_main_window(platform::shell::App& app, std::string_view what) {
  if (auto built = app.create_window(main_window_params()); !built) return built;
  if (auto panel = platform::panel::to_panel(app, kMainLabel); !panel)
    log::warn(identity::kLogTargetRoot, "{}: to_panel failed: {}", what, text::debug_quote(panel.error()));
  static constexpr Rgba kWhite{1, 1, 1, 1};
  (void)app.update_native_window(kMainLabel, [](platform::shell::NativeWindowProps& p) { p.background = kWhite; });
  (void)app.set_background(kMainLabel, kWhite);
  return ok_status();
}

}  // namespace zorv::lib
