#include "web_automation/osascript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/data_env.h"
#include "support/fake_tool.h"

namespace zorv::web_automation {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::DataEnv;
using testing::FakeBrowsers;

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string directive(Json d) {
  return "-- fake " + d.dump();
}

// Live processes started from this file.
size_t running_copies_of(const std::filesystem::path& file) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::error_code link_ec;
    if (std::filesystem::read_symlink(entry.path() / "exe", link_ec) == file) ++n;
  }
  return n;
}

class Osascript : public ::testing::Test {
 protected:
  DataEnv env;
  FakeBrowsers fake{env.root()};
};

struct RunCase {
  std::string name;
  Json directive;
  std::optional<std::string> output;  // success with this output, else the error below
  AutomationError error;
};
void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class OsascriptOutcome : public Osascript, public ::testing::WithParamInterface<RunCase> {};

TEST_P(OsascriptOutcome, Classifies) {
  const ScriptResult r = run_osascript(directive(GetParam().directive));
  EXPECT_EQ(r.output, GetParam().output);
  if (!GetParam().output) {
    EXPECT_EQ(r.error, GetParam().error);
  }
}

const AutomationError kRefused = AutomationError::not_authorized();

INSTANTIATE_TEST_SUITE_P(
    Cases, OsascriptOutcome,
    ::testing::Values(
        RunCase{"status_0_ignores_stderr",
                {{"stdout", hex("12\n")}, {"stderr", hex("(-1743)")}, {"exit", 0}},
                "12\n",
                {}},
        RunCase{"refusal_text",
                {{"stderr", hex("execution error: Not authorized to send Apple events to Safari. "
                                "(-1743)\n")},
                 {"exit", 1}},
                std::nullopt,
                kRefused},
        RunCase{"refusal_words_inside",
                {{"stderr", hex("x Not authorized to send Apple events y")}, {"exit", 1}},
                std::nullopt,
                kRefused},
        RunCase{"code_inside_a_longer_number",
                {{"stderr", hex("error -17430")}, {"exit", 2}},
                std::nullopt,
                kRefused},
        RunCase{"lower_case_refusal_is_other",
                {{"stderr", hex("not authorized to send apple events")}, {"exit", 1}},
                std::nullopt,
                AutomationError::other("not authorized to send apple events")},
        RunCase{"empty_stderr", {{"exit", 1}}, std::nullopt, AutomationError::other("")},
        RunCase{"one_word_trimmed",
                {{"stderr", hex(" \n word\t\n ")}, {"exit", 1}},
                std::nullopt,
                AutomationError::other("word")},
        RunCase{"invalid_utf8_stdout", {{"stdout", hex("ok\xff\n")}, {"exit", 0}}, "", {}},
        RunCase{"invalid_utf8_stderr",
                {{"stderr", hex("-17\xff"
                                "43")},
                 {"exit", 1}},
                std::nullopt,
                AutomationError::other("")},
        RunCase{"ended_by_signal",
                {{"stderr", hex("dying\n")}, {"signal", 15}},
                std::nullopt,
                AutomationError::other("dying")}),
    [](const auto& info) { return info.param.name; });

TEST_F(Osascript, HandsTheScriptOverAsOneArgumentUnchanged) {
  const std::string script = "say \"hi\"\n  $(id); `id` 'x' \\\n";
  const ScriptResult r = run_osascript(script);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error, AutomationError::other("syntax error"));
  EXPECT_EQ(fake.scripts(), std::vector<std::string>{script});
}

TEST_F(Osascript, ReadsAMebibyteListingWhole) {
  const std::string head = "1\t1\thttps://example.org/";
  const std::string line = head + std::string(1023 - head.size(), 'a') + "\n";
  ASSERT_EQ(line.size(), 1024u);
  const ScriptResult r = run_osascript(directive({{"stdout", hex(line)}, {"stdout_repeat", 1024}}));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.output->size(), 1024u * 1024u);
  EXPECT_EQ(r.output->substr(r.output->size() - 1024), line);
}

TEST_F(Osascript, KillsARunAfterEightSeconds) {
  const auto start = std::chrono::steady_clock::now();
  const ScriptResult r = run_osascript(directive({{"delay_ms", 10000}}));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error, AutomationError::other("osascript timed out after 8s"));
  EXPECT_GE(took, 8s);
  EXPECT_LT(took, 9500ms);
  EXPECT_EQ(running_copies_of(fake.osascript.path()), 0u);
}

TEST_F(Osascript, MissingToolSaysSo) {
  std::filesystem::remove(fake.osascript.path());
  const ScriptResult r = run_osascript("return 1");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error,
            AutomationError::other("spawn osascript: No such file or directory (os error 2)"));
}

TEST_F(Osascript, TwoThreadsNeverRunAtOnce) {
  std::thread a([] { (void)run_osascript(directive({{"delay_ms", 300}, {"stdout", hex("a")}})); });
  std::thread b([] { (void)run_osascript(directive({{"delay_ms", 300}, {"stdout", hex("b")}})); });
  a.join();
  b.join();
  const auto log = fake.log();
  ASSERT_EQ(log.size(), 2u);
  const auto [first, second] =
      log[0]["start_ns"].get<std::int64_t>() < log[1]["start_ns"].get<std::int64_t>()
          ? std::pair{log[0], log[1]}
          : std::pair{log[1], log[0]};
  EXPECT_LE(first["end_ns"].get<std::int64_t>(), second["start_ns"].get<std::int64_t>());
}

TEST(AutomationErrorText, DebugForm) {
  EXPECT_EQ(AutomationError::not_authorized().debug_text(), "NotAuthorized");
  EXPECT_EQ(AutomationError::other("it's \"x\"\\\n\t\r").debug_text(),
            "Other(\"it's \\\"x\\\"\\\\\\n\\t\\r\")");
  EXPECT_EQ(AutomationError::other(std::string("a\0\x01", 3)).debug_text(),
            "Other(\"a\\0\\u{1}\")");
}

}  // namespace
}  // namespace zorv::web_automation
