// The enforcer on the real road: zorv-block-test-host with a data file that blocks, a Chrome
// profile without the extension and a running copy of /bin/sleep standing in for Chrome.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "support/child_process.h"
#include "support/sleep_copies.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::write_file;

class EnforcerRoad : public ::testing::Test {
 protected:
  EnforcerRoad() {
    write_file(home_ / "Library/Application Support/com.rarazivid/zorv-block-data.json",
               R"({"blocklists":[{"id":"w","websites":["a.example"]}],)"
               R"("activeBlocks":[{"blocklistId":"w","endTime":99999999999999}],)"
               R"("settings":{"eulaAcceptedRevision":1,"enforcementEnabled":true,)"
               R"("extensionGraceSeconds":5,"blockingMethods":{"chrome":"extension"}}})");
    const fs::path chrome = home_ / "Library/Application Support/Google/Chrome";
    write_file(chrome / "Local State", R"({"profile":{"info_cache":{"Default":{"name":"Me"}}}})");
    write_file(chrome / "Default/Preferences", R"({"extensions":{"settings":{}}})");
    pid_ = copies_.start("Applications/Google Chrome.app/Contents/MacOS/Google Chrome");
    host_.emplace(std::vector<std::string>{ZORV_TEST_HOST, "--home", home_.string(), "--root",
                                           root_.string()},
                  std::map<std::string, std::string>{}, (dir_ / "host-stderr.txt").string());
  }
  ~EnforcerRoad() override {
    if (host_) {
      host_->close_stdin();
      host_->wait(30s);
    }
  }

  // The next event line, or null after `limit`.
  Json next_event(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      std::string line;
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return Json();
        auto byte = host_->read_stdout(1, left);
        if (!byte) return Json();
        if (*byte == "\n") break;
        line += *byte;
      }
      Json value = Json::parse(line);
      if (value.contains("event") && std::string(value["event"]).starts_with("enforcer://"))
        return value;
    }
  }

  testing::TempDir dir_;
  fs::path home_ = dir_ / "home";
  fs::path root_ = dir_ / "root";
  testing::SleepCopies copies_{root_};
  pid_t pid_ = 0;
  std::optional<testing::ChildProcess> host_;
};

TEST_F(EnforcerRoad, ACountdownEndsInTheBrowserBeingQuit) {
  Json update = next_event(30s);
  ASSERT_EQ(update["event"], "enforcer://grace-update") << update.dump();
  const Json& p = update["payload"];
  EXPECT_EQ(p["browser"], "Chrome");
  EXPECT_EQ(p["label"], "Chrome");
  EXPECT_EQ(p["total_secs"], 5);
  EXPECT_LE(p["remaining_secs"].get<int>(), 5);
  EXPECT_EQ(p["issue"], "missing");

  Json closed;
  for (int i = 0; i < 10 && closed.is_null(); ++i) {
    Json event = next_event(40s);
    ASSERT_FALSE(event.is_null()) << "no browser-closed";
    if (event["event"] == "enforcer://browser-closed")
      closed = event;
    else
      EXPECT_EQ(event["event"], "enforcer://grace-update") << event.dump();
  }
  EXPECT_EQ(closed["payload"],
            Json::parse(R"({"browser":"Chrome","label":"Chrome","issue":"missing"})"));
  EXPECT_TRUE(copies_.wait_zombie(pid_));
}

TEST_F(EnforcerRoad, APauseDuringTheCountdownSendsNothingAndTheBrowserLives) {
  Json update = next_event(30s);
  ASSERT_EQ(update["event"], "enforcer://grace-update") << update.dump();
  ASSERT_TRUE(host_->write_stdin(R"({"id":1,"cmd":"enforcer_pause"})"
                                 "\n"));
  // Past the grace and a quit's wait: nothing more from the enforcer.
  EXPECT_EQ(next_event(20s), Json());
  EXPECT_TRUE(fs::exists("/proc/" + std::to_string(pid_) + "/exe"));
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  EXPECT_EQ(line.substr(line.rfind(')') + 2, 1), "S");
}

}  // namespace
}  // namespace zorv
