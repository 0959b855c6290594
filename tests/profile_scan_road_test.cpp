// The whole road of a scan: Debian's Chromium writes a real profile with the probe extension
// loaded, and the test host, on that home folder, answers "scan_browser_profiles" from it while
// a copy of sleep runs as Chrome's application.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "native_host_install/native_host_install.h"
#include "support/browser_process.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/sleep_copies.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::read_file;
using testing::write_file;

constexpr const char* kChromium = "/usr/bin/chromium";
// Derived from the public "key" of the probe's manifest.
constexpr const char* kProbeId = "kpegnkndbeadnhdjhdpdgccpggejpmcp";

bool mentions_probe(const fs::path& profile) {
  for (const char* file : {"Preferences", "Secure Preferences"}) {
    auto doc = Json::parse(read_file(profile / file), nullptr, false);
    if (!doc.is_discarded() && doc.contains("extensions") &&
        doc["extensions"].contains("settings") && doc["extensions"]["settings"].contains(kProbeId))
      return true;
  }
  return false;
}

Json ask(testing::ChildProcess& host, const std::string& request) {
  EXPECT_TRUE(host.write_stdin(request + "\n"));
  for (;;) {
    std::string line;
    for (;;) {
      auto byte = host.read_stdout(1, 120s);
      if (!byte) return Json();
      if (*byte == "\n") break;
      line += *byte;
    }
    Json value = Json::parse(line);
    if (!value.contains("event")) return value;
  }
}

TEST(ProfileScanRoad, ChromiumsOwnProfileReadsAsInstalledAndEnabled) {
  if (!fs::exists(kChromium)) GTEST_SKIP() << kChromium << " is not installed";
  testing::TempDir dir;
  const fs::path home = dir / "home", root = dir / "root";
  const fs::path user_data = home / "Library/Application Support/Google/Chrome";
  const fs::path extension = dir / "probe";
  fs::create_directories(extension);
  for (const char* name : {"manifest.json", "background.js"})
    fs::copy_file(fs::path(ZORV_SOURCE_DIR) / "tests/e2e/native-host-probe" / name,
                  extension / name);
  write_file(extension / "config.json", "{\"port\":9}");

  {
    testing::Browser browser(
        {kChromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
         "--no-first-run", "--disable-background-networking", "--disable-component-update",
         "--disable-sync", "--disable-default-apps", "--no-default-browser-check",
         "--user-data-dir=" + user_data.string(), "--load-extension=" + extension.string(),
         "--disable-features=DisableLoadExtensionCommandLineSwitch", "about:blank"},
        home.string(), dir / "chromium.log");
    testing::eventually([&] { return mentions_probe(user_data / "Default"); }, 60s, 50ms);
    browser.stop();  // a clean exit writes the profile out whole
  }
  ASSERT_TRUE(fs::exists(user_data / "Local State")) << read_file(dir / "chromium.log");
  ASSERT_TRUE(mentions_probe(user_data / "Default")) << read_file(dir / "chromium.log");

  // The probe's identifier is fixed by its test key; the scan looks for the product's own. Where
  // they differ, the entry Chromium wrote is filed under ours, byte for byte otherwise.
  const auto ids = native_host_install::chromium_extension_ids();
  if (std::find(ids.begin(), ids.end(), kProbeId) == ids.end()) {
    for (const char* file : {"Preferences", "Secure Preferences"}) {
      const fs::path path = user_data / "Default" / file;
      if (!fs::exists(path)) continue;
      std::string text = read_file(path);
      for (auto at = text.find(kProbeId); at != std::string::npos; at = text.find(kProbeId, at))
        text.replace(at, std::string(kProbeId).size(), ids.front());
      write_file(path, text);
    }
  }

  testing::SleepCopies chrome(root);
  chrome.start("Applications/Google Chrome.app/Contents/MacOS/Google Chrome");
  const fs::path data = home / "Library/Application Support/com.rarazivid/zorv-block-data.json";
  auto scan = [&](bool accepted) {
    write_file(data, std::string(R"({"settings":{"eulaAcceptedRevision":)") +
                         (accepted ? "2" : "0") + "}}");
    testing::ChildProcess host({ZORV_TEST_HOST, "--home", home.string(), "--root", root.string()},
                               {}, (dir / "host-stderr.txt").string());
    Json reply = ask(host, R"({"id":1,"cmd":"scan_browser_profiles"})");
    host.close_stdin();
    host.wait(30s);
    return reply;
  };

  Json reply = scan(true);
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  const Json& chrome_status = reply["value"]["chrome"];
  EXPECT_EQ(chrome_status["present"], true) << chrome_status.dump();
  EXPECT_EQ(chrome_status["installed"], true);
  Json default_profile;
  for (const auto& p : chrome_status["profiles"])
    if (p["name"] == "Default") default_profile = p;
  ASSERT_FALSE(default_profile.is_null()) << chrome_status.dump();
  EXPECT_EQ(default_profile["isDefault"], true);
  EXPECT_EQ(default_profile["installed"], true);
  EXPECT_EQ(default_profile["enabled"], true);
  EXPECT_EQ(default_profile["privateBrowsing"], false);

  reply = scan(false);
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  const Json all_default = Json::parse(
      R"({"present":false,"installed":false,"profiles":[],"needsFdaAccess":false,"nativeHostReady":false})");
  for (const char* browser : {"firefox", "chrome", "brave", "edge", "safari"})
    EXPECT_EQ(reply["value"][browser], all_default) << browser;
}

}  // namespace
}  // namespace zorv
