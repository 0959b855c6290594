// The diagnostics report through the test host, field by field, and the log tail on its own.
#include "commands/diagnostics.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "support/data_env.h"
#include "support/identity.h"
#include "support/temp_dir.h"
#include "support/test_host_client.h"

namespace zorv::commands::diagnostics {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;
using testing::TempDir;
using testing::TestHost;
using testing::write_file;

std::vector<std::string> keys_of(const OJson& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

class Diagnostics : public ::testing::Test {
 protected:
  fs::path home() const { return dir_ / "home"; }
  fs::path root() const { return dir_ / "root"; }
  fs::path data_file() const {
    return home() / "Library" / "Application Support" / "com.rarazivid" / "zorv-block-data.json";
  }
  fs::path log_dir() const { return home() / "Library" / "Logs" / "com.rarazivid"; }
  void write_data(const std::string& text) { write_file(data_file(), text); }

  TestHost& host() {
    if (!host_) host_.emplace(dir_);
    return *host_;
  }
  // The reply as written, keys in the order they came.
  OJson report() {
    host().send({{"id", ++id_}, {"cmd", "get_system_diagnostics"}});
    const std::string line = host().next_line();
    EXPECT_FALSE(line.empty());
    auto reply = OJson::parse(line);
    EXPECT_TRUE(reply.at("ok").get<bool>()) << line;
    return reply.at("value");
  }

  TempDir dir_;
  std::optional<TestHost> host_;
  int id_ = 0;
};

TEST_F(Diagnostics, EveryRecordKeepsItsKeyOrder) {
  write_data(R"({"settings":{"extensionGraceSeconds":90},"blocklists":[{"id":"w","name":"Work",)"
             R"("emoji":"x","color":"#fff","websites":["b.example","a.example"]}],)"
             R"("activeBlocks":[{"blocklistId":"w","startTime":1000,"endTime":99999999999999}]})");
  const OJson r = report();
  using V = std::vector<std::string>;
  EXPECT_EQ(keys_of(r),
            (V{"app", "migration", "fda", "browsers", "enforcer", "autostart", "automation",
               "recent_log", "host_log", "current_blocking", "app_data"}));
  EXPECT_EQ(keys_of(r["app"]), (V{"version", "build_mode", "os", "arch"}));
  EXPECT_EQ(r["app"]["version"], std::string(zorv::identity::kPackageVersion));
  EXPECT_EQ(r["app"]["os"], "linux");
  EXPECT_EQ(keys_of(r["migration"]),
            (V{"residue_items", "came_from_v1x", "ran_at_version", "ran_at_ms"}));
  EXPECT_EQ(keys_of(r["browsers"]), (V{"firefox", "chrome", "brave", "edge", "safari"}));
  EXPECT_EQ(r["enforcer"], OJson::parse(R"({"grace_seconds":90})"));
  EXPECT_EQ(keys_of(r["automation"]), (V{"applicable", "browsers"}));
  EXPECT_EQ(keys_of(r["current_blocking"]), (V{"domains", "domains_left_out", "blocks", "apps"}));
  EXPECT_EQ(r["current_blocking"]["domains_left_out"], 0);
  EXPECT_EQ(r["current_blocking"]["domains"], OJson::parse(R"(["a.example","b.example"])"));
  ASSERT_EQ(r["current_blocking"]["blocks"].size(), 1u);
  EXPECT_EQ(
      r["current_blocking"]["blocks"][0].dump(),
      R"({"blocklistId":"w","name":"Work","emoji":"x","color":"#fff","domains":["b.example","a.example"],)"
      R"("source":"activeBlock","endsAt":99999999999999,"startedAt":1000})");
  EXPECT_EQ(r["current_blocking"]["apps"], OJson::array());
  EXPECT_EQ(keys_of(r["app_data"]), (V{"path", "pretty_json", "error"}));
}

TEST_F(Diagnostics, ABlockWithoutOptionalFieldsLeavesThemOut) {
  write_data(R"({"settings":{},"blocklists":[{"id":"w","websites":["a.example"]}],)"
             R"("activeBlocks":[{"blocklistId":"w","endTime":99999999999999}]})");
  const OJson r = report();
  ASSERT_EQ(r["current_blocking"]["blocks"].size(), 1u);
  EXPECT_EQ(
      r["current_blocking"]["blocks"][0].dump(),
      R"({"blocklistId":"w","domains":["a.example"],"source":"activeBlock","endsAt":99999999999999,)"
      R"("startedAt":0})");
}

TEST_F(Diagnostics, ResidueItems) {
  const std::string helpers[] = {"/Library/LaunchDaemons/com.zorv.block.helper.plist",
                                 "/Library/LaunchDaemons/org.orvel.zorv-block-helper.plist",
                                 "/Library/PrivilegedHelperTools/com.zorv.block.helper",
                                 "/var/lib/zorv-block/helper-state.json"};
  struct Case {
    const char* label;
    std::optional<std::string> hosts;
    bool helper_files;
    std::vector<std::string> expected;
  };
  const std::string hosts_item = "v1.x markers in /etc/hosts";
  const Case cases[] = {
      {"no hosts file", std::nullopt, false, {}},
      {"indented marker", "127.0.0.1 localhost\n \t# Zorv Block Start\t\n", false, {hosts_item}},
      {"crlf marker",
       "127.0.0.1 localhost\r\n# === END ZORV BLOCK (rarazivid.com) ===\r\n",
       false,
       {hosts_item}},
      {"two markers",
       "# Zorv Block Start\n0.0.0.0 a.example\n# Zorv Block End\n",
       false,
       {hosts_item}},
      {"marker with text", "# Zorv Block Start here\n", false, {}},
      {"not utf-8", "\xff\n# Zorv Block Start\n", false, {hosts_item}},
      {"all five",
       "# Zorv Block End",
       true,
       {hosts_item, helpers[0], helpers[1], helpers[2], helpers[3]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::error_code ec;
    fs::remove(root() / "etc" / "hosts", ec);
    if (c.hosts) write_file(root() / "etc" / "hosts", *c.hosts);
    for (const auto& h : helpers)
      if (c.helper_files) write_file(root() / h.substr(1), "x");
    const OJson items = report()["migration"]["residue_items"];
    EXPECT_EQ(items.get<std::vector<std::string>>(), c.expected);
  }
}

TEST_F(Diagnostics, StampsAndGrace) {
  struct Case {
    const char* label;
    std::string data;
    Json version, ms, grace;
  };
  const Case cases[] = {
      {"both", R"({"settings":{"migrationRanAtVersion":"3.0.4","migrationRanAt":1700000000000}})",
       "3.0.4", 1700000000000, 60},
      {"empty version", R"({"settings":{"migrationRanAtVersion":"","migrationRanAt":0}})", "", 0,
       60},
      {"exponent", R"({"settings":{"migrationRanAtVersion":"3","migrationRanAt":1.5e12}})", "3",
       nullptr, 60},
      {"negative", R"({"settings":{"migrationRanAt":-1,"extensionGraceSeconds":1}})", nullptr,
       nullptr, 5},
      {"number as version",
       R"({"settings":{"migrationRanAtVersion":3,"extensionGraceSeconds":1000}})", nullptr, nullptr,
       300},
      {"settings a string", R"({"settings":"x"})", nullptr, nullptr, 60},
      {"invalid json", R"({"settings":)", nullptr, nullptr, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    write_data(c.data);
    const OJson r = report();
    EXPECT_EQ(Json(r["migration"]["ran_at_version"]), c.version);
    EXPECT_EQ(Json(r["migration"]["ran_at_ms"]), c.ms);
    EXPECT_EQ(Json(r["enforcer"]["grace_seconds"]), c.grace);
  }
}

TEST_F(Diagnostics, AppData) {
  const std::string path = data_file().string();
  OJson r = report();
  EXPECT_EQ(r["app_data"]["path"], path);
  EXPECT_TRUE(r["app_data"]["pretty_json"].is_null());
  EXPECT_EQ(r["app_data"]["error"], "failed to read " + path + ": No such file or directory");

  write_data("{not json");
  r = report();
  EXPECT_EQ(r["app_data"]["pretty_json"], "{not json");
  EXPECT_TRUE(r["app_data"]["error"].is_null());

  write_data(R"({"z":1,"a":{"y":[1,{"c":2,"b":3}],"x":null}})");
  r = report();
  EXPECT_EQ(r["app_data"]["pretty_json"],
            "{\n  \"a\": {\n    \"x\": null,\n    \"y\": [\n      1,\n      {\n        \"b\": 3,\n"
            "        \"c\": 2\n      }\n    ]\n  },\n  \"z\": 1\n}");

  write_data("{\"a\":\"\xff\"}");
  r = report();
  EXPECT_TRUE(r["app_data"]["pretty_json"].is_null());
  EXPECT_EQ(r["app_data"]["error"].get<std::string>().rfind("failed to read " + path + ": ", 0),
            0u);
}

TEST_F(Diagnostics, FullDiskAccessForms) {
  // Safari on web automation: two keys, whatever the probe found.
  write_data(R"({"settings":{}})");
  EXPECT_EQ(report()["fda"].dump(), R"({"applicable":false,"onboarding_choice":""})");

  // The extension method with the property list readable and the choice recorded.
  write_data(R"({"settings":{"blockingMethods":{"safari":"extension"}}})");
  write_file(
      home() /
          "Library/Containers/com.apple.Safari/Data/Library/Safari/WebExtensions/Extensions.plist",
      "<plist/>");
  write_file(home() / "Library/Application Support/com.rarazivid/safari-fda-onboarded.v1",
             "granted\n");
  EXPECT_EQ(report()["fda"].dump(),
            R"({"applicable":true,"live_granted":true,"safari_plist_readable":true,)"
            R"("onboarding_choice":"granted","safariNeedsFdaAccess":false})");

  // Access withdrawn after the EULA: the scan runs first and marks the choice revoked.
  write_data(R"({"settings":{"eulaAcceptedRevision":1,"blockingMethods":{"safari":"extension"}}})");
  ASSERT_EQ(host().ask({{"id", 900}, {"control", "full_disk_access"}, {"granted", false}})["ok"],
            true);
  const OJson fda = report()["fda"];
  EXPECT_EQ(fda["live_granted"], false);
  EXPECT_EQ(fda["safari_plist_readable"], false);
  EXPECT_EQ(fda["onboarding_choice"], "revoked");
  EXPECT_EQ(fda["safariNeedsFdaAccess"], true);
}

TEST_F(Diagnostics, AutomationRowsComeInBrowserOrder) {
  const OJson rows = report()["automation"]["browsers"];
  ASSERT_EQ(rows.size(), 4u);
  const char* labels[] = {"Safari", "Chrome", "Brave", "Edge"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(keys_of(rows[i]), (std::vector<std::string>{"label", "state"}));
    EXPECT_EQ(rows[i]["label"], labels[i]);
    EXPECT_EQ(rows[i]["state"], "unknown");
  }
}

TEST_F(Diagnostics, BlockedAppsComeFromTheRunningWatcherSorted) {
  EXPECT_EQ(report()["current_blocking"]["apps"], OJson::array());
  const Json set = {{"id", 800},
                    {"cmd", "set_blocked_apps"},
                    {"args", {{"apps", {"Zed", "Alpha", "Beta"}}, {"newlyAdded", Json::array()}}}};
  ASSERT_EQ(host().ask(set)["ok"], true);
  EXPECT_EQ(report()["current_blocking"]["apps"], OJson::parse(R"(["Alpha","Beta","Zed"])"));
}

TEST_F(Diagnostics, RecentLogReadsTheNewestLogFile) {
  std::string text;
  for (int i = 1; i <= 120; ++i) text += "line " + std::to_string(i) + "\r\n";
  write_file(log_dir() / "z.log", text);
  // Newer than the host's own log, which it writes as it runs.
  testing::set_mtime(log_dir() / "z.log", 4102444800, 0);
  const auto lines = report()["recent_log"].get<std::vector<std::string>>();
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines.front(), "line 71");
  EXPECT_EQ(lines.back(), "line 120");
}

// The report shows what the host sends, cut as the host cuts it, and the host's own log.
TEST_F(Diagnostics, CurrentBlockingIsWhatReachesTheBrowser) {
  // Few long names rather than many short ones: the same size, a tenth of the work.
  const std::string label(50, 'x');
  Json sites = Json::array();
  for (int i = 0; i < 7'000; ++i)
    sites.push_back(fmt::format("{:04}-{}.{}.{}.example", i, label, label, label));
  write_data(Json{{"blocklists", {{{"id", "w"}, {"name", "Work"}, {"websites", sites}}}},
                  {"activeBlocks", {{{"blocklistId", "w"}, {"endTime", 99999999999999}}}}}
                 .dump());
  std::string log;
  for (int i = 1; i <= 60; ++i) log += fmt::format("[{}] host line {}\n", i, i);
  write_file(data_file().parent_path() / "native-host.log", log);

  const OJson r = report();
  const OJson& current = r["current_blocking"];
  const std::size_t sent = current["domains"].size();
  EXPECT_GT(sent, 0u);
  EXPECT_EQ(sent + current["domains_left_out"].get<std::size_t>(), 7'000u);
  EXPECT_LT(sent, 7'000u);
  EXPECT_EQ(current["domains"][0], sites[0]);
  ASSERT_EQ(current["blocks"].size(), 1u);
  EXPECT_EQ(current["blocks"][0]["name"], "Work");
  EXPECT_EQ(current["blocks"][0]["domains"], OJson::array()) << "as the browser gets it";
  const auto host_log = r["host_log"].get<std::vector<std::string>>();
  ASSERT_EQ(host_log.size(), 50u);
  EXPECT_EQ(host_log.front(), "[11] host line 11");
  EXPECT_EQ(host_log.back(), "[60] host line 60");
}

// The log tail in process, with the home folder of DataEnv.
class RecentLog : public ::testing::Test {
 protected:
  fs::path dir() const { return env_.home() / "Library" / "Logs" / "com.rarazivid"; }
  void put(const std::string& name, const std::string& text, long sec) {
    write_file(dir() / name, text);
    testing::set_mtime(dir() / name, sec, 0);
  }
  testing::DataEnv env_;
};

TEST_F(RecentLog, LinesOfTheNewestCandidate) {
  put("old.log", "old\n", 100);
  put("new.log", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", 200);
  put("NEWEST.LOG", "capitals are no candidate\n", 300);
  put(".log", "no extension\n", 300);
  put("newest.txt", "other extension\n", 300);
  EXPECT_EQ(read_recent_log_lines(),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  put("new.log", "a\r\nb\r\n\r\nc", 200);
  EXPECT_EQ(read_recent_log_lines(), (std::vector<std::string>{"a", "b", "", "c"}));
}

TEST_F(RecentLog, EqualTimesPickTheOneListedLater) {
  put("a.log", "a\n", 200);
  put("b.log", "b\n", 200);
  put("c.log", "c\n", 100);
  std::string later;
  for (const auto& entry : fs::directory_iterator(dir()))
    if (entry.path().filename() != "c.log") later = entry.path().stem().string();
  EXPECT_EQ(read_recent_log_lines(), std::vector<std::string>{later});
}

TEST_F(RecentLog, ANewestCandidateThatIsNoRegularFileGivesNothing) {
  put("old.log", "old\n", 100);
  ASSERT_EQ(::mkfifo((dir() / "pipe.log").c_str(), 0600), 0);
  testing::set_mtime(dir() / "pipe.log", 200, 0);
  EXPECT_TRUE(read_recent_log_lines().empty());
  fs::remove(dir() / "pipe.log");
  fs::create_directory(dir() / "folder.log");
  testing::set_mtime(dir() / "folder.log", 200, 0);
  EXPECT_TRUE(read_recent_log_lines().empty());
}

TEST_F(RecentLog, NoFolderOrNoCandidateGivesNothing) {
  EXPECT_TRUE(read_recent_log_lines().empty());
  put("notes.txt", "x\n", 100);
  EXPECT_TRUE(read_recent_log_lines().empty());
  put("bad.log", "\xff\n", 200);
  EXPECT_TRUE(read_recent_log_lines().empty());
}

TEST_F(RecentLog, EachCandidateTimeIsReadOnce) {
  for (int i = 0; i < 40; ++i)
    put("f" + std::to_string(i) + ".log", std::to_string(i) + "\n", 1000 - i);
  std::map<fs::path, int> reads;
  const auto lines = read_recent_log_lines([&](const fs::path& p) {
    ++reads[p];
    return files::modification_time(p);
  });
  EXPECT_EQ(lines, std::vector<std::string>{"0"});
  EXPECT_EQ(reads.size(), 40u);
  for (const auto& [path, count] : reads) EXPECT_EQ(count, 1) << path;
}

}  // namespace
}  // namespace zorv::commands::diagnostics
