// zorv-block-test-host: the real command dispatcher on the headless shell, for tests that drive
// the core from outside (the browser tests answer the page's bridge through it).
//
//   zorv-block-test-host --home DIR --root DIR [--uid N]
//
// HOME becomes DIR and every absolute system path ("/etc/hosts", "/Applications", ...) resolves
// under the root; both folders are created when missing. With --uid, a host started as root first
// becomes user and group N, as a user's own application runs (the tests run as root, who can
// enter any folder). The process table lists only processes
// whose executable lies under the root. Before the first request the host runs
// what the desktop start-up runs for the commands: the three managed states and the automatic
// starts of the enforcer and of web automation, so the launch snapshot of the 1.x migration is
// taken then. To look like a 1.x user, write the leftovers under the root before starting it
// (a "# Zorv Block Start" line in <root>/etc/hosts, or a helper file such as
// <root>/Library/PrivilegedHelperTools/com.zorv.block.helper).
//
// The application's log lines go to "Library/Logs/com.rarazivid/Zorv Block.log" under the home
// folder, as in the desktop application (never to standard output).
//
// Standard input and output carry one JSON object per line; nothing else is written to standard
// output. Requests and what they get:
//   {"id":N,"cmd":"name","args":{...}}        -> {"id":N,"ok":true,"value":V}
//                                                or {"id":N,"ok":false,"error":"text"}
//      optional "window":"label" names the calling window (default "main"); without "args" the
//      arguments are {}.
//   {"id":N,"asset":"/index.html"}            ->
//   {"id":N,"status":S,"headers":{...},"body":"<base64>"}
//   {"id":N,"control":"migration","outcome":O,"delay_ms":D,"answer_delay_ms":A}
//      puts the fake osascript at <root>/usr/bin/osascript (when missing) and plans its answer to
//      every later administrator request: O is "migrated" (the real root script runs on the files
//      under the root), "residue" (it runs, then a helper file is put back), "cancelled" or
//      "failed"; D milliseconds pass first, and A more after a run's script ended (default 0).
//      -> {"id":N,"ok":true,"value":null}
//   {"id":N,"control":"file_dialog","paths":[...]}   the next file dialog picks these paths
//   {"id":N,"control":"message_dialog","accepted":B} the next message dialog's answer
//   {"id":N,"control":"opened_urls"}          -> the URLs handed to the system opener so far
//   {"id":N,"control":"advance_clock","ms":N} moves the app watcher's monotonic clock on by N ms
//   {"id":N,"control":"watcher_passes"}       -> how many passes the app watchers have ended so far
//   {"id":N,"control":"full_disk_access","granted":B}
//      while B is false, every existing file and folder in Safari's container answers EPERM, as
//      macOS does without Full Disk Access (granted at start)
//   {"id":N,"control":"apple_events","codes":{"<bundle id>":N}}
//      the Automation permission check answers these codes; every other target -1744
//   {"id":N,"control":"fake_tool","path":"/usr/bin/open"}
//      puts the fake outside program (tests/fakes/fake_tool) at that system path under the root
//      ("/usr/bin/open" or "/usr/bin/osascript"), replacing what is there  -> the path it took
// Events sent to the main window's page arrive as {"event":"name","payload":P}. Replies come in
// the order the calls finish. At the end of input the host waits for outstanding replies and
// exits with status 0; a line that is not a request gets {"id":null,"ok":false,"error":"..."}.
// A request holding a value nested deeper than a call's arguments may (127 levels below "args")
// is refused with the shell's "recursion limit exceeded" text.
#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_config/assets.h"
#include "app_watcher/app_watcher.h"
#include "commands/app_blocking.h"
#include "commands/enforcement.h"
#include "commands/migration.h"
#include "commands/web_automation.h"
#include "fakes/fake_apple_events.h"
#include "lib/dispatcher.h"
#include "platform/full_disk_access.h"
#include "platform/paths.h"
#include "platform/process_table.h"
#include "platform/shell/headless/headless.h"
#include "platform/shell/shell.h"
#include "support/fake_tool.h"
#include "support/fs.h"
#include "support/identity.h"
#include "support/log.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
namespace shell = zorv::platform::shell;
// Requests, replies and protocol lines keep their keys in the order they were written.
using Json = shell::Json;
using Line = shell::Json;

std::mutex out_mutex;

void emit_line(const Line& value) {
  const std::string line = value.dump(-1, ' ', true, Json::error_handler_t::replace);
  std::lock_guard lock(out_mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// The elevated 1.x clean-up runs its real script through the fake osascript under the root.
Line script_migration(const Json& request) {
  static const std::map<std::string, std::string> kPlans = {
      {"migrated", "run"}, {"residue", "residue"}, {"cancelled", "cancel"}, {"failed", "fail"}};
  const std::string outcome = request.value("outcome", std::string("migrated"));
  const auto plan = kPlans.find(outcome);
  if (plan == kPlans.end()) return {{"ok", false}, {"error", "unknown outcome: " + outcome}};
  const zorv::testing::FakeTool fake(zorv::platform::SystemPaths::resolve("/usr/bin/osascript"),
                                     false);
  zorv::testing::AdminPlan admin;
  admin.plan = plan->second;
  admin.delay_ms = request.value("delay_ms", 0);
  admin.answer_delay_ms = request.value("answer_delay_ms", 0);
  zorv::testing::write_admin_plan(fake.path().parent_path(), admin);
  return {{"ok", true}, {"value", nullptr}};
}

// The app watcher's monotonic clock: the steady clock plus what "advance_clock" added. The watcher
// sleeps after each pass, so the sleeps count the passes ended.
class AdvancedClock final : public zorv::app_watcher::Clock {
 public:
  zorv::app_watcher::MonoTime now() override {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(offset_ms_.load());
  }
  void sleep(std::chrono::milliseconds duration, zorv::app_watcher::StopFlag& stop) override {
    ++passes_;
    stop.wait_for(duration);
  }
  void advance(std::int64_t ms) { offset_ms_ += ms; }
  std::int64_t passes() const { return passes_.load(); }

 private:
  std::atomic<std::int64_t> offset_ms_{0};
  std::atomic<std::int64_t> passes_{0};
};

AdvancedClock watcher_clock;
// The desktop application's log file, without its standard-output sink (that is the protocol's).
void attach_log_file() {
  auto dir = zorv::platform::logs_dir();
  if (!dir) return;
  *dir /= zorv::identity::kAppIdentifier;
  std::error_code ec;
  fs::create_directories(*dir, ec);
  std::vector<std::unique_ptr<zorv::log::Sink>> sinks;
  try {
    sinks.push_back(std::make_unique<zorv::log::FileSink>(
        *dir / (std::string(zorv::identity::kProductName) + ".log")));
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "zorv-block-test-host: no log file: %s\n", e.what());
    return;
  }
  zorv::log::attach(std::move(sinks), zorv::log::Level::Info);
}

struct Options {
  fs::path home;
  fs::path root;
  std::optional<uid_t> uid;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--home" || arg == "--root") && i + 1 < argc) {
      (arg == "--home" ? options.home : options.root) = fs::absolute(argv[++i]);
    } else if (arg == "--uid" && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long uid = std::strtoul(argv[++i], &end, 10);
      if (*end != '\0' || uid == 0 || uid > 0xFFFFFFFEul) return std::nullopt;
      options.uid = static_cast<uid_t>(uid);
    } else {
      return std::nullopt;
    }
  }
  if (options.home.empty() || options.root.empty()) return std::nullopt;
  return options;
}

class Host {
 public:
  Host() {
    auto backend = std::make_unique<shell::HeadlessBackend>();
    backend_ = backend.get();
    shell::AppConfig config;
    config.product_name = std::string(zorv::identity::kProductName);
    config.identifier = std::string(zorv::identity::kAppIdentifier);
    config.login_item_args = {"--autostart"};
    config.serve_asset = [](std::string_view path) {
      auto served = zorv::app_config::serve(path);
      return shell::SchemeResponse{served.status, std::move(served.headers),
                                   std::move(served.body)};
    };
    app_ = std::make_unique<shell::App>(std::move(backend), std::move(config));
  }

  bool start() {
    auto ready = std::make_shared<std::promise<bool>>();
    auto once = std::make_shared<std::once_flag>();
    auto ready_future = ready->get_future();
    loop_ = std::thread([this, ready, once] {
      auto result = app_->run(
          [this](shell::App& app) -> zorv::Status {
            app.set_command_handler(
                [&app](shell::Call& call) { return zorv::lib::all_commands(app, call); });
            shell::WindowParams main;
            main.label = "main";
            main.inner_size = {1000, 900};
            main.min_inner_size = shell::Size{600, 500};
            main.centred = true;
            if (auto made = app.create_window(main); !made) return made;
            app.manage_new<zorv::commands::app_blocking::AppWatcherState>();
            app.manage_new<zorv::commands::enforcement::EnforcerState>();
            zorv::commands::enforcement::auto_start(app);
            app.manage_new<zorv::commands::web_automation::WebAutomationState>();
            zorv::commands::web_automation::auto_start(app);
            return zorv::ok_status();
          },
          [ready, once](shell::RunEvent& event) {
            if (event.kind == shell::RunEvent::Kind::Ready)
              std::call_once(*once, [&] { ready->set_value(true); });
          });
      std::call_once(*once, [&] { ready->set_value(false); });
      (void)result;
    });
    return ready_future.get();
  }

  void forward_events() {
    events_ = std::thread([this] {
      std::size_t seen = 0;
      while (!stop_events_.load()) {
        if (!backend_->wait_for_events("main", seen + 1, std::chrono::milliseconds(50))) continue;
        auto events = backend_->events("main");
        for (; seen < events.size(); ++seen)
          emit_line({{"event", events[seen].name}, {"payload", events[seen].payload}});
      }
    });
  }

  // `too_deep_key` as parse_message found it: the request held a value nested past the
  // arguments' limit, which was not built.
  void handle(Json& request, const std::optional<std::string>& too_deep_key) {
    const Json id = request.contains("id") ? request["id"] : Json();
    if (request.contains("cmd") && request["cmd"].is_string()) {
      if (too_deep_key) {
        emit_line({{"id", id},
                   {"ok", false},
                   {"error", shell::too_deep_argument_error(request["cmd"].get<std::string>(),
                                                            *too_deep_key)}});
        return;
      }
      const std::string window = request.value("window", std::string("main"));
      Json args = request.contains("args") ? std::move(request["args"]) : Json::object();
      auto future = backend_->invoke(window, request["cmd"].get<std::string>(), std::move(args));
      {
        std::lock_guard lock(outstanding_mutex_);
        ++outstanding_;
      }
      std::thread([this, id, future = std::move(future)]() mutable {
        auto result = future.get();
        if (result)
          emit_line({{"id", id}, {"ok", true}, {"value", *result}});
        else
          emit_line({{"id", id}, {"ok", false}, {"error", result.error()}});
        std::lock_guard lock(outstanding_mutex_);
        if (--outstanding_ == 0) outstanding_cv_.notify_all();
      }).detach();
      return;
    }
    if (request.contains("asset") && request["asset"].is_string()) {
      auto response = backend_->request(request["asset"].get<std::string>());
      Json headers = Json::object();
      for (const auto& [name, value] : response.headers) headers[name] = value;
      emit_line({{"id", id},
                 {"status", response.status},
                 {"headers", headers},
                 {"body", base64(response.body)}});
      return;
    }
    if (request.contains("control") && request["control"].is_string()) {
      Line answer = {{"id", id}};
      answer.update(control(request["control"].get<std::string>(), request));
      emit_line(answer);
      return;
    }
    emit_line({{"id", id},
               {"ok", false},
               {"error", "a request needs \"cmd\", \"asset\" or \"control\""}});
  }

  void finish() {
    {
      std::unique_lock lock(outstanding_mutex_);
      outstanding_cv_.wait(lock, [this] { return outstanding_ == 0; });
    }
    stop_events_ = true;
    if (events_.joinable()) events_.join();
    // The enforcer's loop uses the application; end it before the application goes.
    zorv::commands::enforcement::stop_loop(*app_);
    backend_->stop();
    if (loop_.joinable()) loop_.join();
  }

 private:
  Line control(const std::string& name, const Json& request) {
    if (name == "migration") return script_migration(request);
    if (name == "file_dialog") {
      backend_->answer_next_file_dialog(request.value("paths", std::vector<std::string>{}));
      return {{"ok", true}, {"value", nullptr}};
    }
    if (name == "message_dialog") {
      backend_->answer_next_message_dialog(request.value("accepted", false));
      return {{"ok", true}, {"value", nullptr}};
    }
    if (name == "opened_urls") return {{"ok", true}, {"value", backend_->opened_urls()}};
    if (name == "advance_clock") {
      if (!request.contains("ms") || !request["ms"].is_number_integer())
        return {{"ok", false}, {"error", "advance_clock needs a whole number \"ms\""}};
      watcher_clock.advance(request["ms"].get<std::int64_t>());
      return {{"ok", true}, {"value", nullptr}};
    }
    if (name == "watcher_passes") return {{"ok", true}, {"value", watcher_clock.passes()}};
    if (name == "apple_events") {
      std::map<std::string, std::int32_t> codes;
      if (request.contains("codes") && request["codes"].is_object())
        for (const auto& [bundle, code] : request["codes"].items())
          if (code.is_number_integer()) codes[bundle] = code.get<std::int32_t>();
      apple_events_.set_codes(std::move(codes));
      return {{"ok", true}, {"value", nullptr}};
    }
    if (name == "fake_tool") {
      const std::string path = request.value("path", std::string());
      if (path != "/usr/bin/open" && path != "/usr/bin/osascript")
        return {{"ok", false},
                {"error", "fake_tool plays \"/usr/bin/open\" or \"/usr/bin/osascript\""}};
      const zorv::testing::FakeTool fake(zorv::platform::SystemPaths::resolve(path));
      return {{"ok", true}, {"value", fake.path().string()}};
    }
    if (name == "full_disk_access") {
      zorv::platform::full_disk_access::set_granted_for_tests(request.value("granted", true));
      return {{"ok", true}, {"value", nullptr}};
    }
    return {{"ok", false}, {"error", "unknown control: " + name}};
  }

  zorv::testing::FakeAppleEvents apple_events_;
  shell::HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<shell::App> app_;
  std::thread loop_;
  std::thread events_;
  std::atomic<bool> stop_events_{false};
  std::mutex outstanding_mutex_;
  std::condition_variable outstanding_cv_;
  std::size_t outstanding_ = 0;  // replies not yet written
};

}  // namespace

int main(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: zorv-block-test-host --home DIR --root DIR [--uid N]\n");
    return 2;
  }
  if (options->uid) {
    const uid_t uid = *options->uid;
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
      std::perror("zorv-block-test-host: --uid");
      return 2;
    }
    // A changed user makes the process undumpable, which the leak checker's tracer needs.
    ::prctl(PR_SET_DUMPABLE, 1);
  }
  std::error_code ec;
  fs::create_directories(options->home, ec);
  fs::create_directories(options->root, ec);
  setenv("HOME", options->home.c_str(), 1);
  zorv::platform::SystemPaths::set_root_for_tests(options->root);
  // Only processes started from under the root count, so tests side by side stay apart.
  zorv::platform::process_table::set_scope_for_tests(options->root);
  zorv::app_watcher::set_clock_for_tests(&watcher_clock);
  attach_log_file();

  Host host;
  if (!host.start()) {
    std::fprintf(stderr, "zorv-block-test-host: the shell did not start\n");
    return 1;
  }
  host.forward_events();
  std::string line;
  while (std::getline(std::cin, line)) {
    if (zorv::text::trim(line).empty()) continue;
    shell::ParsedMessage parsed;
    try {
      parsed = shell::parse_message(line);
    } catch (const std::exception& e) {
      emit_line({{"id", nullptr}, {"ok", false}, {"error", std::string("not JSON: ") + e.what()}});
      continue;
    }
    if (!parsed.value.is_object()) {
      emit_line({{"id", nullptr}, {"ok", false}, {"error", "a request is a JSON object"}});
      continue;
    }
    host.handle(parsed.value, parsed.too_deep ? std::optional(parsed.too_deep_key) : std::nullopt);
  }
  host.finish();
  return 0;
}
