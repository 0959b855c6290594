// The real executable, started with pipes as Chromium and Firefox start a native-messaging host.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "support/child_process.h"
#include "support/frames.h"
#include "support/identity.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::frame;
using testing::length_prefix;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string kEmpty = R"({"blocklist":[],"blocks":[]})";
// The host watches the data file every 2 seconds; a change shows within a few.
constexpr auto kChangeTimeout = 20s;

std::string blocking(const std::string& site) {
  return R"({"blocklists":[{"id":"w","name":"Work","websites":[")" + site +
         R"("]}],"activeBlocks":[{"id":"a","blocklistId":"w","startTime":0,"endTime":99999999999999}],"settings":{}})";
}
std::string blocked_message(const std::string& site) {
  return R"({"blocklist":[")" + site +
         R"("],"blocks":[{"blocklistId":"w","name":"Work","domains":[")" + site +
         R"("],"source":"activeBlock","endsAt":99999999999999,"startedAt":0}]})";
}

std::vector<std::string> chromium_args() {
  return {ZORV_EXE, "chrome-extension://kpegnkndbeadnhdjhdpdgccpggejpmcp/", "--parent-window=0"};
}
std::vector<std::string> firefox_args(const fs::path& home) {
  return {ZORV_EXE,
          (home / ".mozilla/native-messaging-hosts/com.yarrowfell.calmgarden.json").string(),
          std::string(identity::kFirefoxAddonId)};
}

class HostProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (fs::exists("/var/lib/zorv-block/zorv-block-data.json"))
      GTEST_SKIP() << "this machine has a shared data file, which the host would read instead";
    fs::create_directories(home_);
  }

  std::unique_ptr<ChildProcess> start(std::vector<std::string> argv) {
    return std::make_unique<ChildProcess>(
        std::move(argv), std::map<std::string, std::string>{{"HOME", home_.string()}},
        (dir_ / "stderr").string());
  }

  static std::optional<std::string> next_message(ChildProcess& host,
                                                 std::chrono::milliseconds timeout) {
    auto header = host.read_stdout(4, timeout);
    if (!header) return std::nullopt;
    return host.read_stdout(testing::read_length(*header), timeout);
  }

  std::string host_log() const { return read_file(data_.parent_path() / "native-host.log"); }

  TempDir dir_;
  fs::path home_ = dir_ / "home";
  fs::path data_ = home_ / "Library/Application Support/com.rarazivid/zorv-block-data.json";
};

TEST_F(HostProcess, ServesAChromiumConnectionThroughChangesAndBadFiles) {
  write_file(data_, blocking("a.example"));
  auto host = start(chromium_args());
  EXPECT_EQ(next_message(*host, 30s), blocked_message("a.example"));

  write_file(data_, R"({"blocklists":[{"id":"w","websites":["half)");
  EXPECT_EQ(next_message(*host, kChangeTimeout), kEmpty)
      << "a half-written file blocks nothing for one pass";
  write_file(data_, blocking("b.example"));
  EXPECT_EQ(next_message(*host, kChangeTimeout), blocked_message("b.example"))
      << "the host goes on";

  ASSERT_TRUE(host->write_stdin(frame("") + frame("\xc3\x28 not utf-8") + frame(R"({"ping":1})") +
                                frame("forged\n[0] stdin EOF; exiting")));
  host->close_stdin();
  EXPECT_EQ(host->wait(30s), 0);
  EXPECT_EQ(host->read_stdout_to_end(1s), "") << "nothing but frames on standard output";

  std::string log = host_log();
  EXPECT_NE(
      log.find(
          R"(argv=[")" + std::string(ZORV_EXE) +
          R"(", "chrome-extension://kpegnkndbeadnhdjhdpdgccpggejpmcp/", "--parent-window=0"])"),
      std::string::npos)
      << log;
  EXPECT_EQ(log.find("not utf-8"), std::string::npos) << "an invalid frame leaves no trace";
  auto tail = log.substr(log.find("] recv: \n"));
  EXPECT_TRUE(
      std::regex_match(tail, std::regex(R"(\] recv: \n\[\d+\] recv: \{"ping":1\}\n)"
                                        R"(\[\d+\] recv: forged\\n\[0\] stdin EOF; exiting\n)"
                                        R"(\[\d+\] stdin EOF; exiting\n)")))
      << tail;
}

TEST_F(HostProcess, FirefoxWithNoDataFileAndInputClosedAtOnce) {
  auto host = start(firefox_args(home_));
  host->close_stdin();
  EXPECT_EQ(host->read_stdout_to_end(30s), std::string("\x1c\0\0\0", 4) + kEmpty);
  EXPECT_EQ(host->wait(30s), 0);
  EXPECT_FALSE(fs::exists(data_.parent_path())) << "the host creates nothing";
}

struct EndCase {
  const char* name;
  std::vector<std::string> extra_args;
  std::string input;
  int status;
  const char* last_line;
};
void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class HostProcessEnds : public HostProcess, public ::testing::WithParamInterface<EndCase> {};

TEST_P(HostProcessEnds, OnMalformedInput) {
  write_file(data_, "{}");
  std::vector<std::string> argv{ZORV_EXE};
  argv.insert(argv.end(), GetParam().extra_args.begin(), GetParam().extra_args.end());
  auto host = start(argv);
  ASSERT_TRUE(host->write_stdin(GetParam().input));
  host->close_stdin();
  EXPECT_EQ(host->read_stdout_to_end(30s), frame(kEmpty));
  EXPECT_EQ(host->wait(30s), GetParam().status);
  std::string log = host_log();
  EXPECT_TRUE(log.ends_with(std::string("] ") + GetParam().last_line + "\n")) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostProcessEnds,
    ::testing::Values(EndCase{"inside_a_length",
                              {"--native-host"},
                              std::string("\x02\0", 2),
                              0,
                              "stdin EOF; exiting"},
                      EndCase{"zero_length_frame",
                              {"--uninstall", "--native-host"},
                              frame(""),
                              0,
                              "stdin EOF; exiting"},
                      EndCase{"cut_body",
                              {"chrome-extension://id/"},
                              length_prefix(100) + "{\"cut",
                              1,
                              "stdin read error: payload: unexpected end of input; exiting"},
                      EndCase{"huge_declared_length_then_end",
                              {"--parent-window=7"},
                              length_prefix(0xffffffffu),
                              1,
                              "stdin read error: payload: unexpected end of input; exiting"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SentCase {
  const char* name;
  nlohmann::json list;  // the one list a running block names
  std::string message;  // the first message
};
void PrintTo(const SentCase& c, std::ostream* os) {
  *os << c.name;
}

class HostProcessSends : public HostProcess, public ::testing::WithParamInterface<SentCase> {};

TEST_P(HostProcessSends, WhatMayAndCanBeBlocked) {
  nlohmann::json doc = {
      {"blocklists", {GetParam().list}},
      {"activeBlocks",
       {{{"id", "a"}, {"blocklistId", "w"}, {"startTime", 0}, {"endTime", 99999999999999}}}},
      {"settings", nlohmann::json::object()}};
  write_file(data_, doc.dump());
  auto host = start(chromium_args());
  EXPECT_EQ(next_message(*host, 30s), GetParam().message);
  host->close_stdin();
  EXPECT_EQ(host->wait(30s), 0);
}

std::string many(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostProcessSends,
    ::testing::Values(
        SentCase{
            "protected_and_empty_forms",
            {{"id", "w"},
             {"websites",
              {"rarazivid.com", "www.rarazivid.com", "rarazivid.com.",
               "\uff52\uff41\uff52\uff41\uff5a\uff49\uff56\uff49\uff44.com", "Static.Rarazivid.com",
               "localhost", "a.example", "com.", ".", "\uff0e", "\u3002", "\u00ad", " "}}},
            R"({"blocklist":["a.example"],"blocks":[{"blocklistId":"w",)"
            R"("domains":["a.example"],"source":"activeBlock",)"
            R"("endsAt":99999999999999,"startedAt":0}]})"},
        // Older files still hold top-level names in every form the evaluator folds to one.
        SentCase{"single_labels",
                 {{"id", "w"},
                  {"websites",
                   {"com", "com.", "COM", "\uff43\uff4f\uff4d", "com\u3002", "localdomain", "1",
                    "news.example", "0.1"}}},
                 R"({"blocklist":["0.1","news.example"],"blocks":[{"blocklistId":"w",)"
                 R"("domains":["news.example","0.1"],"source":"activeBlock",)"
                 R"("endsAt":99999999999999,"startedAt":0}]})"},
        SentCase{"entry_of_1_1_megabytes_first",
                 {{"id", "w"}, {"websites", {"0" + std::string(1'100'000, 'a'), "a.example"}}},
                 R"({"blocklist":["a.example"],"blocks":[{"blocklistId":"w",)"
                 R"("domains":["a.example"],"source":"activeBlock",)"
                 R"("endsAt":99999999999999,"startedAt":0}]})"},
        SentCase{"emoji_of_a_megabyte",
                 {{"id", "w"},
                  {"name", "Work"},
                  {"emoji", many("\U0001f600", 300'000)},
                  {"websites", {"a.example"}}},
                 R"({"blocklist":["a.example"],"blocks":[{"blocklistId":"w","domains":[],)"
                 R"("source":"activeBlock","endsAt":99999999999999,"startedAt":0}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostProcess, ReaderGoneEndsTheHostWithStatusZero) {
  write_file(data_, blocking("a.example"));
  auto host = start(chromium_args());
  EXPECT_EQ(next_message(*host, 30s), blocked_message("a.example"));
  host->close_stdout();
  write_file(data_, blocking("b.example"));
  EXPECT_EQ(host->wait(kChangeTimeout), 0);
  EXPECT_TRUE(host_log().ends_with("] refresh signal; deriving payload\n")) << host_log();
}

}  // namespace
}  // namespace zorv
