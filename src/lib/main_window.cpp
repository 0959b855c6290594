#include "lib/main_window.h"

#include <algorithm>
#include <cmath>

#include "commands/data.h"
#include "platform/panel/panel.h"
#include "support/fs.h"
#include "support/identity.h"
#include "support/json.h"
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

double saved_page_zoom(const platform::shell::App& app) {
  auto path = commands::data::canonical_data_path(commands::data::ShellDataDir(app));
  if (!path) return kPageZoomDefault;
  auto text = files::read_file_if_exists(*path);
  if (!text || !*text) return kPageZoomDefault;
  auto data = json::parse(**text);
  if (!data || !data->is_object()) return kPageZoomDefault;
  auto settings = data->find("settings");
  if (settings == data->end() || !settings->is_object()) return kPageZoomDefault;
  auto zoom = settings->find("uiZoom");
  if (zoom == settings->end() || !zoom->is_number()) return kPageZoomDefault;
  const double z = zoom->get<double>();
  if (!std::isfinite(z)) return kPageZoomDefault;
  return std::clamp(z, kPageZoomMin, kPageZoomMax);
}

Status build_main_window(platform::shell::App& app, std::string_view what) {
  auto params = main_window_params();
  // Opened at the zoom the page will ask for, the first layout is the last; the page still sets it.
  params.zoom = saved_page_zoom(app);
  if (auto built = app.create_window(params); !built) return built;
  if (auto panel = platform::panel::to_panel(app, kMainLabel); !panel)
    log::warn(identity::kLogTargetRoot, "{}: to_panel failed: {}", what,
              text::debug_quote(panel.error()));
  static constexpr Rgba kWhite{1, 1, 1, 1};
  auto white = [](platform::shell::NativeWindowProps& p) { p.background = kWhite; };
  log::debug_if_failed(identity::kLogTargetRoot, "main window: native background",
                       app.update_native_window(kMainLabel, white));
  log::debug_if_failed(identity::kLogTargetRoot, "main window: background",
                       app.set_background(kMainLabel, kWhite));
  return ok_status();
}

}  // namespace zorv::lib
