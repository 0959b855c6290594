// The real executable, started as the desktop application, writes its host manifests; then
// Debian's Chromium, headless, finds that manifest and starts the executable as the
// native-messaging host of a small test extension, which reports every message it receives to a
// loopback server run here.
#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "native_host_install/native_host_install.h"
#include "support/browser_process.h"
#include "support/eventually.h"
#include "support/json.h"
#include "support/temp_dir.h"

extern char** environ;

namespace zorv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Browser;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr const char* kChromium = "/usr/bin/chromium";
// Derived from the public "key" of the probe's manifest.
constexpr const char* kProbeId = "kpegnkndbeadnhdjhdpdgccpggejpmcp";

// Whether a host that this test's browser started (it inherits the browser's HOME) still runs.
bool host_running(const fs::path& home) {
  std::string home_entry = "HOME=" + home.string() + std::string(1, '\0');
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    if (!read_file(entry.path() / "cmdline").starts_with(ZORV_EXE)) continue;
    if (read_file(entry.path() / "environ").find(home_entry) != std::string::npos) return true;
  }
  return false;
}

struct Report {
  std::string kind;  // "message" or "disconnect"
  std::string body;
};

// Accepts plain HTTP POSTs on 127.0.0.1 and keeps their paths and bodies in order.
class LoopbackServer {
 public:
  LoopbackServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("loopback server failed");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  int port() const { return port_; }

  std::optional<Report> next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, timeout, [&] { return !reports_.empty(); })) return std::nullopt;
    Report r = std::move(reports_.front());
    reports_.pop_front();
    return r;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      handle(client);
      ::close(client);
    }
  }

  void handle(int client) {
    std::string request;
    char buffer[65536];
    std::size_t header_end = std::string::npos;
    std::size_t body_length = 0;
    for (;;) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return;
      ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
      if (header_end == std::string::npos) {
        header_end = request.find("\r\n\r\n");
        if (header_end == std::string::npos) continue;
        std::string lower = request.substr(0, header_end);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto at = lower.find("content-length:");
        if (at != std::string::npos) body_length = std::stoul(lower.substr(at + 15));
      }
      if (request.size() >= header_end + 4 + body_length) break;
    }
    std::string_view line(request.data(), request.find("\r\n"));
    auto path_start = line.find(' ') + 1;
    std::string path(line.substr(path_start, line.find(' ', path_start) - path_start));
    const char reply[] =
        "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nAccess-Control-Allow-Origin: *\r\nConnection: "
        "close\r\n\r\n";
    [[maybe_unused]] ssize_t ignored = ::write(client, reply, sizeof reply - 1);
    {
      std::lock_guard lock(mutex_);
      reports_.push_back({path.substr(1), request.substr(header_end + 4, body_length)});
    }
    arrived_.notify_all();
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Report> reports_;
};

std::string blocking(const std::string& site) {
  return R"({"blocklists":[{"id":"focus","name":"Focus","emoji":"🌿","websites":[")" + site +
         R"(","Video.Example"]}],"activeBlocks":[{"id":"b1","blocklistId":"focus","startTime":1000,)"
         R"("endTime":99999999999999}],"schedules":[],)"
         R"("settings":{"blockingMethods":{"chrome":"extension"},"eulaAcceptedRevision":1}})";
}
std::string blocked_message(const std::string& site) {
  return R"({"blocklist":[")" + site +
         R"(","video.example"],"blocks":[{"blocklistId":"focus","name":"Focus",)"
         R"("emoji":"🌿","domains":[")" +
         site +
         R"(","video.example"],"source":"activeBlock",)"
         R"("endsAt":99999999999999,"startedAt":1000}]})";
}

TEST(ChromiumNativeHost, ExtensionGetsTheFirstMessageAndEveryEdit) {
  if (!fs::exists(kChromium)) GTEST_SKIP() << kChromium << " is not installed";
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  if (fs::exists("/var/lib/zorv-block/zorv-block-data.json"))
    GTEST_SKIP() << "this machine has a shared data file, which the host would read instead";

  TempDir dir;
  fs::path home = dir / "home";
  // With this profile folder Chromium looks for host manifests in its "NativeMessagingHosts",
  // which is where the macOS layout puts Chrome's.
  fs::path profile = home / "Library/Application Support/Google/Chrome";
  fs::path data = home / "Library/Application Support/com.rarazivid/zorv-block-data.json";
  write_file(data, blocking("a.example"));
  fs::create_directories(home / "Applications/Firefox.app");

  // The application itself writes both manifests when it starts.
  const fs::path chrome_manifest = profile / "NativeMessagingHosts/com.yarrowfell.calmgarden.json";
  const fs::path firefox_manifest =
      home /
      "Library/Application Support/Mozilla/NativeMessagingHosts/com.yarrowfell.calmgarden.json";
  const std::string exe = fs::canonical(ZORV_EXE).string();
  const std::string chrome_text = json::dump_pretty(
      native_host_install::manifest_body(native_host_install::BrowserTarget::Chrome, exe));
  const std::string firefox_text = json::dump_pretty(
      native_host_install::manifest_body(native_host_install::BrowserTarget::Firefox, exe));
  ASSERT_NE(chrome_text.find("chrome-extension://" + std::string(kProbeId) + "/"),
            std::string::npos);
  {
    Browser app(
        {ZORV_SOURCE_DIR "/scripts/virtual-display", "-s", "-screen 0 1280x1024x24", ZORV_EXE},
        home.string(), dir / "app.log",
        {"WEBKIT_DISABLE_COMPOSITING_MODE=1", "LIBGL_ALWAYS_SOFTWARE=1",
         "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"});
    auto written = [&] {
      std::error_code ec;
      return fs::exists(chrome_manifest, ec) && fs::exists(firefox_manifest, ec) &&
             read_file(chrome_manifest) == chrome_text &&
             read_file(firefox_manifest) == firefox_text;
    };
    testing::eventually(written, 60s, 50ms);
    app.stop(true);
    ASSERT_TRUE(written()) << "the application did not write both manifests; its output:\n"
                           << read_file(dir / "app.log");
  }
  for (const auto& file : {chrome_manifest, firefox_manifest})
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1)
        << "something beside " << file;

  LoopbackServer server;
  fs::path extension = dir / "probe";
  fs::create_directories(extension);
  for (const char* name : {"manifest.json", "background.js"})
    fs::copy_file(fs::path(ZORV_SOURCE_DIR) / "tests/e2e/native-host-probe" / name,
                  extension / name);
  write_file(extension / "config.json", "{\"port\":" + std::to_string(server.port()) + "}");

  fs::path output = dir / "chromium.log";
  Browser browser(
      {kChromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
       "--no-first-run", "--disable-background-networking", "--disable-component-update",
       "--disable-sync", "--disable-default-apps", "--no-default-browser-check",
       "--user-data-dir=" + profile.string(), "--load-extension=" + extension.string(),
       "--disable-features=DisableLoadExtensionCommandLineSwitch", "about:blank"},
      home.string(), output);

  auto first = server.next(60s);
  ASSERT_TRUE(first) << "no report from the extension; browser output:\n" << read_file(output);
  ASSERT_EQ(first->kind, "message") << first->body;
  EXPECT_EQ(first->body, blocked_message("a.example"));

  auto edited_at = std::chrono::steady_clock::now();
  write_file(data, blocking("news.example"));
  // The watcher sees the edit within about 2 seconds; the poll comes after 30 at the latest.
  std::optional<Report> next;
  while ((next = server.next(35s)) && next->kind == "message" &&
         next->body == blocked_message("a.example")) {
  }
  ASSERT_TRUE(next) << "the edit never reached the extension";
  EXPECT_EQ(next->kind, "message") << next->body;
  EXPECT_EQ(next->body, blocked_message("news.example"));
  EXPECT_LT(std::chrono::steady_clock::now() - edited_at, 32s);

  // A list the size of a large text-file import: its domains twice would pass the browsers' limit
  // and cost the connection; the extension still gets every one.
  json::Json big = json::parse(blocking("x.example")).value();
  auto& sites = big["blocklists"][0]["websites"];
  sites = json::Json::array();
  std::vector<std::string> domains;
  for (int i = 0; i < 30'000; ++i) domains.push_back(fmt::format("s{:05}-xx.example.com", i));
  for (const auto& d : domains) sites.push_back(d);
  write_file(data, big.dump());
  while ((next = server.next(35s)) && next->kind == "message" &&
         next->body == blocked_message("news.example")) {
  }
  ASSERT_TRUE(next) << "the large list never reached the extension";
  ASSERT_EQ(next->kind, "message") << next->body << "\nbrowser output:\n" << read_file(output);
  auto received = json::parse(next->body);
  ASSERT_TRUE(received);
  EXPECT_EQ((*received)["blocklist"].get<std::vector<std::string>>(), domains);
  ASSERT_EQ((*received)["blocks"].size(), 1u);
  EXPECT_EQ((*received)["blocks"][0]["blocklistId"], "focus");
  EXPECT_EQ((*received)["blocks"][0]["domains"], json::Json::array());

  std::string log = read_file(data.parent_path() / "native-host.log");
  EXPECT_NE(log.find(std::string("\"chrome-extension://") + kProbeId + "/\"]"), std::string::npos)
      << log;

  // Closing the browser closes the host's input; the host then ends by itself. (A browser that is
  // slow to close may kill the host before it logs, so the process table is what counts.)
  browser.stop();
  testing::eventually([&] { return !host_running(home); }, 30s, 50ms);
  EXPECT_FALSE(host_running(home));
}

}  // namespace
}  // namespace zorv
