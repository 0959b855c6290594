// The self-uninstall across the real road: the test host copied into a bundle answers
// "uninstall_self_macos", ends itself, and its scripts end a second copy standing in for a
// browser's host while a decoy of the same name in another bundle lives on.
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/eventually.h"
#include "support/sleep_copies.h"
#include "support/temp_dir.h"
#include "support/test_host_client.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::read_file;
using testing::TempDir;
using testing::TestHost;
using testing::write_file;

bool wait_for_text(const fs::path& file, const std::string& fragment) {
  return testing::eventually(
      [&] {
        std::error_code ec;
        return fs::exists(file, ec) && read_file(file).find(fragment) != std::string::npos;
      },
      30s, 50ms);
}

bool alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

void write_info_plist(const fs::path& bundle) {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string("com.rarazivid"));
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(dict, &xml, &length);
  write_file(bundle / "Contents" / "Info.plist", std::string(xml, length));
  std::free(xml);
  plist_free(dict);
}

class UninstallRoad : public ::testing::TestWithParam<bool> {};

TEST_P(UninstallRoad, RemovesItselfAndItsHostsThenExits) {
  const bool trash_is_a_file = GetParam();
  TempDir tmp;
  const fs::path home = tmp / "home";
  const fs::path bundle = tmp / "Applications" / "Zorv Block.app";
  const fs::path exe = bundle / "Contents" / "MacOS" / "zorv-block";
  fs::create_directories(exe.parent_path());
  fs::copy_file(ZORV_TEST_HOST, exe);
  write_info_plist(bundle);

  const fs::path agents = home / "Library" / "LaunchAgents";
  for (const char* name : {"com.rarazivid.agent.plist", "Zorv-Block-Agent.plist", "RARAZIVID.plist",
                           "zorv_block.plist", "com.example.agent.plist"})
    write_file(agents / name, "x");
  write_file(agents / "Zorv Block.plist", "login item");
  const fs::path data =
      home / "Library" / "Application Support" / "com.rarazivid" / "zorv-block-data.json";
  write_file(data, R"({"blocklists":[],"activeBlocks":[],"settings":{}})");
  if (trash_is_a_file) write_file(home / ".Trash", "a plain file");

  testing::SleepCopies copies(tmp.path());
  const pid_t decoy = copies.start("Other/Zorv Block.app/Contents/MacOS/zorv-block");
  TestHost browser_host(exe, tmp / "home2", tmp / "root2", tmp / "host2-stderr.txt");
  TestHost app(exe, home, tmp / "root", tmp / "stderr.txt");
  // The second host answers once it is up, so the killer finds it running.
  ASSERT_FALSE(browser_host.ask({{"id", 0}, {"cmd", "get_app_version"}}).is_null());

  const Json reply =
      app.ask({{"id", 1}, {"cmd", "uninstall_self_macos"}, {"args", {{"deleteUserData", true}}}});
  EXPECT_EQ(reply, Json::parse(R"({"id":1,"ok":true,"value":null})"))
      << read_file(tmp / "stderr.txt");
  // The scripts hold none of our descriptors: standard output ends with the process.
  EXPECT_EQ(app.process().read_stdout_to_end(10s), "");
  EXPECT_EQ(app.process().wait(10s), std::optional<int>(0));

  EXPECT_EQ(browser_host.process().wait(20s), std::optional<int>(128 + SIGTERM));
  EXPECT_TRUE(alive(decoy));

  const fs::path log = home / "Library" / "Logs" / "com.rarazivid" / "uninstall.log";
  ASSERT_TRUE(wait_for_text(log, "  done\n"));
  const std::string text = read_file(log);
  EXPECT_NE(text.find("] native-host killer starting; pattern='" + exe.string() + "'\n"),
            std::string::npos);
  EXPECT_NE(text.find("  matched pids: " + std::to_string(browser_host.process().pid()) + "\n"),
            std::string::npos)
      << text;
  if (trash_is_a_file) {
    ASSERT_TRUE(wait_for_text(log, "  step 3 OK\n"));
    const std::string full = read_file(log);
    EXPECT_NE(full.find("  step 1 failed (exit=1)"), std::string::npos) << full;
    EXPECT_NE(full.find("  step 2 failed (exit=127)"), std::string::npos) << full;
    EXPECT_FALSE(fs::exists(bundle));
  } else {
    EXPECT_TRUE(
        fs::exists(home / ".Trash" / "Zorv Block.app" / "Contents" / "MacOS" / "zorv-block"));
    EXPECT_FALSE(fs::exists(bundle));
  }

  EXPECT_FALSE(fs::exists(data));
  EXPECT_FALSE(fs::exists(agents / "Zorv Block.plist"));
  for (const char* gone :
       {"com.rarazivid.agent.plist", "Zorv-Block-Agent.plist", "RARAZIVID.plist"})
    EXPECT_FALSE(fs::exists(agents / gone)) << gone;
  for (const char* kept : {"zorv_block.plist", "com.example.agent.plist"})
    EXPECT_TRUE(fs::exists(agents / kept)) << kept;
}

INSTANTIATE_TEST_SUITE_P(Trash, UninstallRoad, ::testing::Values(false, true),
                         [](const auto& info) {
                           return info.param ? "trash_is_a_file" : "trash_works";
                         });

}  // namespace
}  // namespace zorv
