// Smoke test of the real GTK shell under a virtual display: the window "main" shows the embedded
// page, a page-to-core call round-trips, a core-to-page event arrives, navigation away from our
// scheme is refused, at the smallest window and the default zoom the Now tab's start button lies
// inside its card and can be reached, and a screenshot of that window is kept.
//
// Usage: shell_smoke <module.so> <screenshot.png>
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app_config/assets.h"
#include "lib/dispatcher.h"
#include "platform/shell/loader.h"
#include "platform/shell/shell.h"
#include "support/identity.h"

using namespace zorv::platform::shell;

namespace {

// Injected at document start. The page's bridge fixes __zorvEmit for good when it loads, so the
// probe wraps the function it is given; the test sees the event exactly as the page receives it.
constexpr const char* kProbe = R"JS(
(function () {
  if (location.protocol !== 'zorv:') return;
  const post = (cmd, args) =>
    window.webkit.messageHandlers.zorv.postMessage(JSON.stringify({cmd, args})).then((r) => JSON.parse(r));
  // A user past the setup overlay, so that the main screen comes up.
  localStorage.setItem('raraZividExtOnboardingDismissed', '1700000000000');
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  // The window at its smallest; the page's own zoom (120 % by default) lays it out in fewer CSS
  // pixels. Measured once the layout has the new width and two frames have been drawn.
  const layout = async () => {
    const before = window.innerWidth;
    await post('set_window_size', {width: 600, height: 500});
    while (window.innerWidth === before || !document.querySelector('#start-block-btn:not(.hidden)')) await frame();
    await frame();
    await frame();
    const box = (el) => { const r = el.getBoundingClientRect(); return {left: r.left, top: r.top, right: r.right, bottom: r.bottom}; };
    const button = document.getElementById('start-block-btn');
    button.scrollIntoView({block: 'center'});
    await frame();
    const b = button.getBoundingClientRect();
    const hit = document.elementFromPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    return {
      width: window.innerWidth,
      height: window.innerHeight,
      button: box(button),
      panel: box(document.getElementById('start-panel')),
      fields: ['duration-minutes', 'end-hour', 'end-minute'].map((id) => box(document.getElementById(id))),
      reached: Boolean(hit && button.contains(hit)),
    };
  };
  const probe = (name, payload) => {
    if (name !== 'smoke://event') return;
    post('smoke_event_seen', {name, payload}).then(() => {
      location.href = 'https://example.invalid/away';
      setTimeout(async () => {
        await post('smoke_still_here', {href: location.href});
        await post('smoke_layout', await layout());
      }, 700);
    });
  };
  let bridged = false;
  const define = Object.defineProperty;
  Object.defineProperty = function (target, key, descriptor) {
    if (target === window && key === '__zorvEmit' && descriptor && typeof descriptor.value === 'function') {
      const inner = descriptor.value;
      bridged = true;
      descriptor = Object.assign({}, descriptor, {value: (name, payload) => { probe(name, payload); return inner(name, payload); }});
    }
    return define.call(Object, target, key, descriptor);
  };
  window.addEventListener('load', async () => {
    if (typeof window.__zorvEmit !== 'function') define.call(Object, window, '__zorvEmit', {value: probe});
    const pong = await post('smoke_ping', {
      href: location.href,
      title: document.title,
      elements: document.body ? document.body.querySelectorAll('*').length : 0,
      bridged,
    });
    const unknown = await post('smoke_no_such_command', {});
    const refused = await post('plugin:window|set_effects', {});
    // Sizes a page can send: huge, negative, null (what Infinity and NaN become) and text.
    const sizes = [];
    for (const [cmd, args] of [
      ['set_window_size', {width: 1e308, height: 1e308}],
      ['set_window_size', {width: -1e10, height: -1e10}],
      ['set_window_size', {width: null, height: 500}],
      ['set_window_size', {width: Infinity, height: NaN}],
      ['set_window_size', {width: '800', height: '600'}],
      ['resize_blocking_warning_inner_size', {width: 1e308, height: -1e308}],
      ['set_window_size', {width: 1000, height: 900}],
    ]) sizes.push(await post(cmd, args));
    // Member order as the page sees it.
    const order = [Object.keys(pong), Object.keys(pong.value), Object.keys(sizes[0])].join(';');
    await post('smoke_reply_seen', {pong, unknown, refused, sizes, order});
  });
})();
)JS";

std::atomic<bool> g_failed{false};
// The state the run waits for next: the watchdog names it.
std::atomic<const char*> g_awaited{"the page's first call"};

// One list, nothing running, the agreement accepted: the page opens on the Now tab with that list.
// Its name and the Danish label make the start button wider than its column, as WebKitGTK once
// sized the card's row by.
constexpr const char* kUserData = R"JSON({
  "blocklists": [{"id": "w", "name": "Deep work and more", "mode": "blocklist", "websites": ["news.example", "video.example", "mail.example"], "apps": ["Slack"],
                  "color": "#B8D1DE", "emoji": "🎯"}],
  "activeBlocks": [],
  "schedules": [],
  "settings": {"welcomeOnboardingShown": true, "onboardingComplete": true, "macAutomationIntroShown": true,
               "eulaAcceptedRevision": 1, "eulaAcceptedAt": 1700000000000, "themeMode": "light", "language": "da"}
})JSON";

// Equal as values, whatever the members' order.
bool same(const Json& a, const Json& b) {
  return nlohmann::json(a) == nlohmann::json(b);
}

void fail(const std::string& why) {
  std::fprintf(stderr, "shell_smoke: FAIL: %s\n", why.c_str());
  g_failed = true;
}

// The 600 x 500 window at the default zoom of 120 % is 500 CSS pixels wide. The start button and
// the duration fields lie inside the start card, and the button, scrolled to, is what a click hits
// (no later section drawn over it).
void check_layout(const Json& a) {
  std::printf("shell_smoke: layout %s\n", a.dump().c_str());
  std::fflush(stdout);
  // 600 / 1.2, rounded either way.
  if (std::abs(a.value("width", 0) - 500) > 1)
    fail("the page is " + a.value("width", Json()).dump() + " CSS pixels wide at 600 and 120 %");
  const Json panel = a.value("panel", Json::object());
  auto inside = [&](const Json& box) {
    return box.value("left", 0.0) >= panel.value("left", 0.0) - 0.5 &&
           box.value("right", 0.0) <= panel.value("right", 0.0) + 0.5 &&
           box.value("top", 0.0) >= panel.value("top", 0.0) - 0.5 &&
           box.value("bottom", 0.0) <= panel.value("bottom", 0.0) + 0.5;
  };
  if (!inside(a.value("button", Json::object()))) fail("the start button lies outside its card");
  for (const Json& field : a.value("fields", Json::array()))
    if (!inside(field)) fail("a duration field lies outside the start card: " + field.dump());
  if (!a.value("reached", false))
    fail("the start button, scrolled to, is not what a click there hits");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: shell_smoke <module.so> <screenshot.png>\n");
    return 2;
  }
  std::string module = argv[1];
  std::filesystem::path png = argv[2];
  std::filesystem::create_directories(png.parent_path());
  std::filesystem::remove(png);

  // The web view keeps its data under the home folder: a fresh one per run.
  char home_template[] = "/tmp/zorv-smoke-XXXXXX";
  std::string home = mkdtemp(home_template);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  {
    const auto data = std::filesystem::path(home) / "Library/Application Support/com.rarazivid";
    std::filesystem::create_directories(data);
    std::ofstream(data / "zorv-block-data.json") << kUserData;
  }

  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(240));
    std::fprintf(stderr, "shell_smoke: FAIL: no result within 240 s, waiting for %s\n",
                 g_awaited.load());
    _exit(1);
  }).detach();

  auto backend = load_gtk_backend_from(module);
  if (!backend) {
    std::fprintf(stderr, "shell_smoke: FAIL: %s\n", backend.error().c_str());
    return 1;
  }
  auto* raw = backend->get();
  void* handle = loaded_gtk_module();
  auto add_script = reinterpret_cast<void (*)(Backend*, const char*)>(
      dlsym(handle, "zorv_shell_gtk_add_user_script"));
  auto snapshot =
      reinterpret_cast<void (*)(Backend*, const char*, const char*, void (*)(const char*, void*),
                                void*)>(dlsym(handle, "zorv_shell_gtk_snapshot"));
  if (!add_script || !snapshot) {
    std::fprintf(stderr, "shell_smoke: FAIL: test entry points missing\n");
    return 1;
  }
  add_script(raw, kProbe);

  std::atomic<int> index_served{0};
  AppConfig config;
  config.product_name = "Zorv Block";
  config.identifier = "com.rarazivid";
  config.serve_asset = [&](std::string_view path) -> SchemeResponse {
    auto r = zorv::app_config::serve(path);
    if ((path == "/" || path == "/index.html") && r.status == 200) ++index_served;
    return SchemeResponse{r.status, r.headers, r.body};
  };
  App app(std::move(*backend), config);

  bool pinged = false, replied = false, event_seen = false;
  app.set_command_handler([&](Call& call) {
    const Json& a = call.args;
    if (call.command == "get_app_version") {
      call.reply.resolve(
          std::string(zorv::identity::kPackageVersion));  // the placeholder page shows it
    } else if (call.command == "set_window_size" ||
               call.command == "resize_blocking_warning_inner_size") {
      auto size = app.inner_size("main");
      if (!size || size->width < 1 || size->width > 8192 || size->height < 1 || size->height > 8192)
        fail("the window's size left the range a web view can paint before " + call.command + " " +
             a.dump());
      return zorv::lib::all_commands(app, call);
    } else if (call.command == "smoke_ping") {
      pinged = true;
      g_awaited = "the page's replies";
      std::string href = a.value("href", "");
      if (call.window_label != "main") fail("ping from window " + call.window_label);
      if (href != "zorv://localhost/index.html" && href != "zorv://localhost/")
        fail("page at " + href);
      if (a.value("elements", 0) < 1) fail("the page shows nothing");
      if (!a.value("bridged", false)) fail("the page's bridge module did not run");
      std::printf("shell_smoke: page %s, title \"%s\", %d elements\n", href.c_str(),
                  a.value("title", "").c_str(), a.value("elements", 0));
      std::fflush(stdout);
      call.reply.resolve(Json{{"pong", 7}, {"text", "</script>\"'\u2028"}});
    } else if (call.command == "smoke_reply_seen") {
      replied = true;
      g_awaited = "the event to reach the page";
      Json want_pong = {{"ok", true}, {"value", {{"pong", 7}, {"text", "</script>\"'\u2028"}}}};
      if (!same(a["pong"], want_pong)) fail("the page got " + a["pong"].dump());
      if (a.value("order", "") != "ok,value;pong,text;ok,value")
        fail("the page got members in the order " + a["order"].dump());
      if (!same(a["unknown"],
                Json{{"ok", false}, {"error", "Command smoke_no_such_command not found"}}))
        fail("unknown command answered " + a["unknown"].dump());
      if (a["refused"].value("ok", true)) fail("a refused plugin command succeeded");
      auto refused_size = [](const std::string& detail) {
        return Json{{"ok", false},
                    {"error", "invalid args `width` for command `set_window_size`: " + detail}};
      };
      const Json ok = {{"ok", true}, {"value", nullptr}};
      const Json want_sizes = {ok,
                               ok,
                               refused_size("invalid type: null, expected f64"),
                               refused_size("invalid type: null, expected f64"),
                               refused_size("invalid type: string \"800\", expected f64"),
                               ok,
                               ok};
      if (!same(a["sizes"], want_sizes)) fail("window sizes answered " + a["sizes"].dump());
      call.reply.resolve(nullptr);
      app.emit("smoke://event", Json{{"n", 42}, {"text", "a\"b</script>"}});
    } else if (call.command == "smoke_event_seen") {
      event_seen = true;
      g_awaited = "the page after the refused navigation";
      if (a["name"] != "smoke://event" ||
          !same(a["payload"], Json{{"n", 42}, {"text", "a\"b</script>"}}))
        fail("event arrived as " + a.dump());
      call.reply.resolve(nullptr);
    } else if (call.command == "smoke_still_here") {
      std::string href = a.value("href", "");
      if (href.rfind("zorv://localhost/", 0) != 0) fail("the page navigated to " + href);
      // The displays as GDK reports them: the virtual display's one screen.
      auto displays = app.available_monitors();
      if (!displays || displays->size() != 1 || displays->front().size != PhysicalSize{1280, 1024})
        fail("the displays were not listed as one of 1280 by 1024");
      auto current = app.current_monitor("main");
      if (!current || !*current || (*current)->position != PhysicalPosition{0, 0})
        fail("main is on no display");
      auto primary = app.primary_monitor();
      if (!primary || !*primary) fail("no primary display");
      auto size = app.inner_size("main");
      if (!size || size->width < 600 || size->height < 500)
        fail("the main window's size cannot be read");
      if (!app.outer_position("main") || !app.scale_factor("main"))
        fail("the main window's place cannot be read");
      call.reply.resolve(nullptr);
      g_awaited = "the layout at the smallest window";
    } else if (call.command == "smoke_layout") {
      check_layout(a);
      call.reply.resolve(nullptr);
      g_awaited = "the screenshot";
      struct Ctx {
        App* app;
      };
      static Ctx ctx{&app};
      snapshot(
          &app.backend(), "main", png.c_str(),
          [](const char* error, void* c) {
            if (error && *error) fail(std::string("snapshot: ") + error);
            static_cast<Ctx*>(c)->app->request_exit(0);
          },
          &ctx);
    } else {
      // The real core answers the page's own calls, so that it shows its main screen.
      return zorv::lib::all_commands(app, call);
    }
    return true;
  });

  auto result = app.run(
      [&](App& a) -> zorv::Status {
        WindowParams params;
        params.label = "main";
        params.inner_size = {1000, 900};
        params.min_inner_size = Size{600, 500};
        params.centred = true;
        params.background = Rgba{1, 1, 1, 1};
        if (auto s = a.create_window(params); !s) return s;
        // Menus and the status-bar icon are built for real, so a crash in them shows here.
        auto menu = a.default_menu();
        if (auto window = menu->find_submenu("Window")) {
          window->append(MenuItem::normal("window_zoom_in", "Zoom In", "CmdOrCtrl+="));
          window->append(MenuItem::normal("window_zoom_out", "Zoom Out", "CmdOrCtrl+-"));
        }
        if (auto s = a.set_app_menu(menu); !s) return s;
        TraySpec tray;
        tray.width = tray.height = 22;
        tray.rgba.assign(22 * 22 * 4, 0x80);
        tray.tooltip = "Zorv Block";
        return a.create_tray(tray, nullptr);
      },
      {});
  if (!result) fail(result.error());
  if (index_served == 0) fail("the entry page was never served");
  if (!pinged || !replied || !event_seen) fail("the round trip did not complete");
  std::error_code ec;
  if (!std::filesystem::exists(png, ec) || std::filesystem::file_size(png, ec) == 0)
    fail("no screenshot at " + png.string());
  std::filesystem::remove_all(home, ec);
  if (g_failed) return 1;
  std::printf("shell_smoke: ok, screenshot %s\n", png.c_str());
  std::fflush(stdout);
  // GTK and WebKit keep threads that need not be wound down.
  _exit(0);
}
