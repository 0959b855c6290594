#include "lib/main_window.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

namespace {

// "settings" of the data file as it stands on disk, or nothing.
std::optional<json::Json> saved_settings(const platform::shell::App& app) {
  auto path = commands::data::canonical_data_path(commands::data::ShellDataDir(app));
  if (!path) return std::nullopt;
  auto text = files::read_file_if_exists(*path);
  if (!text || !*text) return std::nullopt;
  auto data = json::parse(**text);
  if (!data) return std::nullopt;
  const json::Json* settings = json::member(*data, "settings");
  if (!settings || !settings->is_object()) return std::nullopt;
  return *settings;
}

}  // namespace

double page_zoom(const json::Json* settings) {
  const json::Json* zoom = settings ? json::member(*settings, "uiZoom") : nullptr;
  if (!zoom || !zoom->is_number()) return kPageZoomDefault;
  const double z = zoom->get<double>();
  if (!std::isfinite(z)) return kPageZoomDefault;
  return std::clamp(z, kPageZoomMin, kPageZoomMax);
}

platform::shell::Theme page_theme(const json::Json* theme_mode) {
  if (theme_mode && *theme_mode == "dark") return platform::shell::Theme::Dark;
  if (theme_mode && *theme_mode == "light") return platform::shell::Theme::Light;
  return platform::shell::Theme::System;
}

platform::shell::Theme page_theme(const models::Settings& settings) {
  auto it = settings.extra.find("themeMode");
  return page_theme(it == settings.extra.end() ? nullptr : &it->second);
}

Status build_main_window(platform::shell::App& app, std::string_view what) {
  auto params = main_window_params();
  // One read of the file, before the page's own.
  const auto settings = saved_settings(app);
  const json::Json* saved = settings ? &*settings : nullptr;
  // Opened at the zoom the page will ask for, the first layout is the last; the page still sets it.
  params.zoom = page_zoom(saved);
  app.set_theme(page_theme(saved ? json::member(*saved, "themeMode") : nullptr));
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
