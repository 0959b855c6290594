// The 1.x clean-up with administrator rights, run for real through the fake osascript under the
// test root: the root script works on the files there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/migration.h"
#include "platform/runner.h"
#include "support/data_env.h"
#include "support/fake_tool.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace zorv::commands::migration {
namespace {

namespace fs = std::filesystem;
using testing::AdminPlan;
using testing::DataEnv;
using testing::FakeAdmin;
using testing::LogCapture;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A Latin-1 comment, entries before and after the 1.x section.
const std::string kHosts =
    "127.0.0.1\tlocalhost\n"
    "::1 localhost # caf\xe9\n"
    "# Zorv Block Start\n"
    "0.0.0.0 news.example\n"
    "# Zorv Block End\n"
    "10.1.1.1 nas.home\n";
const std::string kCleaned = "127.0.0.1\tlocalhost\n::1 localhost # caf\xe9\n10.1.1.1 nas.home\n";

const char* const kHelperPaths[] = {"Library/LaunchDaemons/com.zorv.block.helper.plist",
                                    "Library/LaunchDaemons/org.orvel.zorv-block-helper.plist",
                                    "Library/PrivilegedHelperTools/com.zorv.block.helper",
                                    "var/lib/zorv-block/helper-state.json",
                                    "tmp/zorv-block-helper.sock"};

class ElevatedMigration : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* t = std::getenv("TMPDIR")) old_tmpdir_ = t;
    use_tmpdir(tmp_.path());
    write_file(root() / "etc/hosts", kHosts);
    write_file(root() / "etc/hosts.zorv-backup", "127.0.0.1 localhost\n# Zorv Block Start\n");
    write_file(env_.shared_file(), R"({"kept":true})");
    for (const char* file : kHelperPaths) write_file(root() / file, "1.x");
  }
  void TearDown() override {
    if (old_tmpdir_)
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  fs::path root() const { return env_.shared_dir().parent_path().parent_path().parent_path(); }
  void use_tmpdir(const fs::path& dir) {
    fs::create_directories(dir);
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  bool temp_folder_empty(const fs::path& dir) const { return fs::is_empty(dir); }
  std::vector<fs::path> copies(const fs::path& folder) const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder / "backups", ec)) out.push_back(e.path());
    return out;
  }

  DataEnv env_;
  TempDir tmp_;
  FakeAdmin admin_{root()};
  LogCapture log_;
  std::optional<std::string> old_tmpdir_;
};

TEST_F(ElevatedMigration, ApprovedStripsInPlaceAndRemovesTheHelper) {
  admin_.plan({});
  const auto outcome = run_elevated_migration(env_.per_user_dir());
  EXPECT_TRUE(outcome.migrated);
  EXPECT_FALSE(outcome.cancelled);

  EXPECT_EQ(read_file(root() / "etc/hosts"), kCleaned);
  EXPECT_EQ(testing::mode_of(root() / "etc/hosts") & 0777, 0644u);
  const auto kept = copies(env_.per_user_dir());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_file(kept[0]), kHosts);
  EXPECT_EQ(kept[0].filename().string().rfind("hosts.", 0), 0u);
  for (const char* file : kHelperPaths) EXPECT_FALSE(fs::exists(root() / file)) << file;
  EXPECT_EQ(read_file(root() / "etc/hosts.zorv-backup"),
            "127.0.0.1 localhost\n# Zorv Block Start\n");
  EXPECT_EQ(read_file(env_.shared_file()), R"({"kept":true})");
  EXPECT_TRUE(temp_folder_empty(tmp_.path()));
  EXPECT_FALSE(migration_pending_uncached());

  const std::vector<std::vector<std::string>> expected = {
      {"launchctl", "bootout", "system/com.zorv.block.helper"},
      {"launchctl", "bootout", "system/org.orvel.zorv-block-helper"},
      {"launchctl", "unload", (root() / kHelperPaths[0]).string()},
      {"launchctl", "print", "system/com.zorv.block.helper"},
      {"launchctl", "print", "system/com.zorv.block.helper"},
      {"dscacheutil", "-flushcache"},
      {"killall", "-HUP", "mDNSResponder"},
      {"tccutil", "reset", "SystemPolicyAllFiles", "com.rarazivid"}};
  EXPECT_EQ(admin_.tool_calls(), expected);
  ASSERT_EQ(admin_.requests().size(), 1u);
  EXPECT_TRUE(log_.contains("migration: prepared cleaned hosts content (via in-place strip)"));
  EXPECT_TRUE(log_.contains("migration: status marker target = " + tmp_.path().string() +
                            "/zorv-migration."));
}

TEST_F(ElevatedMigration, WithoutAFolderTheCopyGoesBesideTheDataFile) {
  for (const char* file : kHelperPaths) fs::remove(root() / file);
  fs::remove_all(env_.shared_dir());
  admin_.plan({});
  EXPECT_TRUE(run_elevated_migration(std::nullopt).migrated);
  const auto kept = copies(env_.per_user_dir());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_file(kept[0]), kHosts);
}

struct FailedRun {
  const char* label;
  AdminPlan plan;
  bool cancelled;
  std::string logged;  // after the root
  bool hosts_replaced;
};
void PrintTo(const FailedRun& c, std::ostream* os) {
  *os << c.label;
}

class ElevatedMigrationFails : public ElevatedMigration,
                               public ::testing::WithParamInterface<FailedRun> {};

TEST_P(ElevatedMigrationFails, LeavesNoOkAndTellsWhy) {
  admin_.plan(GetParam().plan);
  const auto outcome = run_elevated_migration(env_.per_user_dir());
  EXPECT_FALSE(outcome.migrated);
  EXPECT_EQ(outcome.cancelled, GetParam().cancelled);
  std::string logged = GetParam().logged;
  if (auto at = logged.find("<root>"); at != std::string::npos)
    logged.replace(at, 6, root().string());
  EXPECT_TRUE(log_.contains(logged)) << logged;
  EXPECT_TRUE(log_.contains(std::string("(osascript said success=false, user_cancelled=") +
                            (GetParam().cancelled ? "true" : "false") + ")"));
  const std::string hosts = read_file(root() / "etc/hosts");
  if (GetParam().hosts_replaced)
    EXPECT_EQ(hosts, kCleaned);
  else
    EXPECT_EQ(hosts.substr(0, kHosts.size()), kHosts);
  EXPECT_TRUE(temp_folder_empty(tmp_.path()));
  EXPECT_EQ(copies(env_.per_user_dir()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ElevatedMigrationFails,
    ::testing::Values(
        FailedRun{"cancelled", AdminPlan::named("cancel"), true,
                  "migration: could not read status marker at", false},
        FailedRun{
            "failed", AdminPlan::with([](AdminPlan& p) {
              p.plan = "fail";
              p.message = "execution error: The password was wrong. (-60007)";
            }),
            false,
            "elevated migration script failed: execution error: The password was wrong. (-60007)",
            false},
        FailedRun{"exit_11", AdminPlan::with([](AdminPlan& p) { p.launchctl_print = true; }), false,
                  "elevated migration script failed: execution error: daemon still registered "
                  "after bootout (11)",
                  false},
        FailedRun{"exit_13", AdminPlan::with([](AdminPlan& p) { p.mv_noop = true; }), false,
                  "elevated migration script failed: execution error: post-write hosts still "
                  "contains markers (13)",
                  false},
        FailedRun{"exit_14", AdminPlan::with([](AdminPlan& p) { p.rm_noop = true; }), false,
                  "elevated migration script failed: execution error: failed to remove "
                  "<root>/Library/LaunchDaemons/com.zorv.block.helper.plist (14)",
                  true},
        FailedRun{"exit_15", AdminPlan::named("hosts_changed"), false,
                  "elevated migration script failed: execution error: hosts changed since the "
                  "clean-up was prepared (15)",
                  false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ElevatedMigration, ExitFifteenKeepsTheLineAddedWhileThePromptWasOpen) {
  admin_.plan(AdminPlan::named("hosts_changed"));
  EXPECT_FALSE(run_elevated_migration(env_.per_user_dir()).migrated);
  EXPECT_EQ(read_file(root() / "etc/hosts"), kHosts + "10.0.0.9 added-while-the-prompt-was-open\n");
  EXPECT_TRUE(fs::exists(root() / kHelperPaths[2]));
}

struct BeforePrompt {
  const char* label;
  std::function<void(const fs::path& root, const fs::path& folder)> arrange;
  std::string logged;
};
void PrintTo(const BeforePrompt& c, std::ostream* os) {
  *os << c.label;
}

class ElevatedMigrationStops : public ElevatedMigration,
                               public ::testing::WithParamInterface<BeforePrompt> {};

TEST_P(ElevatedMigrationStops, BeforeThePrompt) {
  admin_.plan({});
  GetParam().arrange(root(), env_.per_user_dir());
  const std::string before =
      fs::is_regular_file(root() / "etc/hosts") ? read_file(root() / "etc/hosts") : "";
  const auto outcome = run_elevated_migration(env_.per_user_dir());
  EXPECT_FALSE(outcome.migrated);
  EXPECT_FALSE(outcome.cancelled);
  EXPECT_TRUE(log_.contains(GetParam().logged)) << GetParam().logged;
  EXPECT_TRUE(admin_.requests().empty());
  EXPECT_TRUE(temp_folder_empty(tmp_.path()));
  if (fs::is_regular_file(root() / "etc/hosts")) {
    EXPECT_EQ(read_file(root() / "etc/hosts"), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ElevatedMigrationStops,
    ::testing::Values(
        BeforePrompt{"hosts_unreadable",
                     [](const fs::path& root, const fs::path&) {
                       fs::remove(root / "etc/hosts");
                       fs::create_directories(root / "etc/hosts");
                     },
                     "migration aborted before prompt: read hosts: "},
        BeforePrompt{"no_localhost_entry",
                     [](const fs::path& root, const fs::path&) {
                       write_file(
                           root / "etc/hosts",
                           "# 127.0.0.1 localhost\n127.0.0.1 mylocalhost\n# Zorv Block Start\n"
                           "127.0.0.1 localhost\n# Zorv Block End\n");
                     },
                     "migration aborted before prompt: refusing to write hosts without localhost"},
        BeforePrompt{"copy_not_writable",
                     [](const fs::path&, const fs::path& folder) {
                       write_file(folder / "backups", "a file");
                     },
                     "migration aborted before prompt: pre-flight hosts copy to \""},
        BeforePrompt{"single_quote_in_tmpdir",
                     [](const fs::path& root, const fs::path&) {
                       const fs::path odd = root / "it's";
                       fs::create_directories(odd);
                       ::setenv("TMPDIR", odd.c_str(), 1);
                     },
                     "migration aborted: unexpected quote in staged paths"}),
    [](const auto& info) { return std::string(info.param.label); });

// The paths stand in the root script's comment lines too: a line feed there would end the
// comment and run the rest of the temporary folder's name as root.
struct UnfitFolder {
  const char* label;
  std::string inside;  // placed in the temporary folder's name
  std::string logged;
};
void PrintTo(const UnfitFolder& c, std::ostream* os) {
  *os << c.label;
}

class ElevatedMigrationRefuses : public ElevatedMigration,
                                 public ::testing::WithParamInterface<UnfitFolder> {};

TEST_P(ElevatedMigrationRefuses, ATemporaryFolderUnfitForTheScript) {
  admin_.plan({});
  const fs::path planted = root() / "planted";
  std::string inside = GetParam().inside;
  if (auto at = inside.find("<planted>"); at != std::string::npos)
    inside.replace(at, 9, planted.string());
  const fs::path odd = tmp_.path() / ("t" + inside + "x");
  use_tmpdir(odd);

  const auto outcome = run_elevated_migration(env_.per_user_dir());
  EXPECT_FALSE(outcome.migrated);
  EXPECT_FALSE(outcome.cancelled);
  EXPECT_TRUE(log_.contains("migration aborted: " + GetParam().logged)) << GetParam().logged;
  EXPECT_TRUE(admin_.requests().empty());
  EXPECT_TRUE(admin_.tool_calls().empty());
  EXPECT_FALSE(fs::exists(planted));
  EXPECT_EQ(read_file(root() / "etc/hosts"), kHosts);
  for (const char* file : kHelperPaths) EXPECT_TRUE(fs::exists(root() / file)) << file;
  EXPECT_TRUE(temp_folder_empty(odd));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ElevatedMigrationRefuses,
    ::testing::Values(
        UnfitFolder{"line_feed", "\ntouch <planted>\n#", "control character in staged paths"},
        UnfitFolder{"carriage_return", "\rtouch <planted>\r#", "control character in staged paths"},
        UnfitFolder{"tab", "\t", "control character in staged paths"},
        UnfitFolder{"escape", "\x1b[2J", "control character in staged paths"},
        UnfitFolder{"delete", "\x7f", "control character in staged paths"},
        UnfitFolder{"not_utf8", "caf\xe9", "staged paths are not valid UTF-8"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ElevatedMigration, TheToolMissingIsAFailedRun) {
  fs::remove(admin_.tool.path());
  const auto outcome = run_elevated_migration(env_.per_user_dir());
  EXPECT_FALSE(outcome.migrated);
  EXPECT_FALSE(outcome.cancelled);
  EXPECT_TRUE(log_.contains("failed to launch osascript: No such file or directory (os error 2)"));
  EXPECT_EQ(read_file(root() / "etc/hosts"), kHosts);
}

TEST_F(ElevatedMigration, AnOddTemporaryFolderStillMigrates) {
  const fs::path odd = tmp_.path() / "a\"b\\c $(id) `id` {STATUS}";
  use_tmpdir(odd);
  admin_.plan({});
  EXPECT_TRUE(run_elevated_migration(env_.per_user_dir()).migrated);
  EXPECT_EQ(read_file(root() / "etc/hosts"), kCleaned);
  EXPECT_TRUE(temp_folder_empty(odd));
  ASSERT_EQ(admin_.requests().size(), 1u);
  EXPECT_NE(
      admin_.requests()[0]["script"].get<std::string>().find(odd.string() + "/zorv-migration."),
      std::string::npos);
}

// A template that missed the root must never reach this machine's files.
TEST_F(ElevatedMigration, TheFakeRefusesAScriptOutsideTheRoot) {
  admin_.plan({});
  const std::string prompt =
      "\"Zorv Block needs to clean up the old hosts-file entries and remove the legacy helper.\"";
  for (const std::string& script :
       std::vector<std::string>{"echo x >> /etc/hosts", "rm -f /Library/PrivilegedHelperTools/x",
                                "echo '" + root().string() + "/etc/hosts' /var/lib/zorv-block"}) {
    auto ran = platform::runner::run(
        {admin_.tool.path().string(),
         {"-e", "do shell script \"" + script + "\" with administrator privileges with prompt " +
                    prompt}});
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->exit_code, 2) << script;
    EXPECT_NE(ran->err.find("outside the test root"), std::string::npos) << ran->err;
  }
  EXPECT_EQ(read_file(root() / "etc/hosts"), kHosts);
  EXPECT_TRUE(admin_.tool_calls().empty());
}

// The C++ rule and the root script's own check line agree.
struct LocalhostLine {
  const char* line;
  bool entry;
};

TEST(LocalhostEntry, TheRuleAndTheScriptAgree) {
  const std::string_view script = root_script_template();
  const std::string head = "LC_ALL=C grep -Eq '";
  const auto start = script.find(head);
  ASSERT_NE(start, std::string_view::npos);
  const auto end = script.find("' '{STAGED}'", start);
  ASSERT_NE(end, std::string_view::npos);
  const std::string pattern(script.substr(start + head.size(), end - start - head.size()));

  const LocalhostLine cases[] = {
      {"127.0.0.1 localhost", true},
      {"  127.0.0.1\tlocalhost  ", true},
      {"::1 ip6-localhost localhost", true},
      {"127.0.0.1 localhost# note", true},
      {"127.0.0.1 localhost\r", true},
      {"127.0.0.1 caf\xe9 localhost", true},
      {"# 127.0.0.1 localhost", false},
      {"127.0.0.1 mylocalhost", false},
      {"127.0.0.1 LOCALHOST", false},
      {"localhost", false},
      {"localhost 127.0.0.1", false},
      {"127.0.0.1 #localhost", false},
      {"127.0.0.1 a#b localhost", false},
      {"127.0.0.1 localhost.localdomain", false},
      {"", false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    EXPECT_EQ(has_localhost_entry(c.line), c.entry) << c.line;
    write_file(dir / "hosts", std::string(c.line) + "\n");
    auto ran = platform::runner::run(
        {"/bin/bash",
         {"-c", "LC_ALL=C grep -Eq \"$1\" \"$2\"", "check", pattern, (dir / "hosts").string()}});
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->success(), c.entry) << "script: " << c.line;
  }
}

// The root script's start-marker check takes exactly the lines the strip drops as a start marker.
TEST(StartMarker, TheStripAndTheScriptAgree) {
  const std::string start = "# Zorv Block Start";
  const std::string second = "# === BEGIN ZORV BLOCK (rarazivid.com) ===";
  std::vector<std::string> lines = {
      start,
      second,
      " \t" + start + " \t",
      second + "\r",
      "\v\f" + second,
      "# Zorv Block Startup notes: kept by the user",
      start + " here",
      "x" + start,
      "# === BEGIN ZORV BLOCK (rarazivid_com) ===",
      "# === BEGIN ZORV BLOCK ===",
      "# Zorv Block End",
      "# === END ZORV BLOCK (rarazivid.com) ===",
      "\xff" + start,
      std::string("x\0", 2) + start,
      "\u200B" + start,  // zero-width space is no white space
      "\uFEFF" + start,
      "",
  };
  // Every white space that the strip trims, and a few that it does not, on both sides.
  for (char32_t c = 0x80; c < 0x3001; ++c) {
    std::string one;
    if (c < 0x800) {
      one = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      one = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
             static_cast<char>(0x80 | (c & 0x3F))};
    }
    if (text::trim(one).empty() || c == 0x180E || c == 0x200B || c == 0x2060)
      lines.push_back(one + start + one);
  }

  TempDir dir;
  std::string file;
  for (const auto& line : lines) file += line + "\n";
  write_file(dir / "hosts", file);
  auto ran = platform::runner::run({"/bin/bash",
                                    {"-c", "LC_ALL=C grep -anE \"$1\" \"$2\" | cut -d: -f1",
                                     "check", start_marker_pattern(), (dir / "hosts").string()}});
  ASSERT_TRUE(ran) << ran.error();
  std::set<std::size_t> matched;
  std::istringstream numbers(ran->out);
  for (std::size_t n; numbers >> n;) matched.insert(n - 1);

  std::size_t starts = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A start marker drops the line after it too; an end marker or another line does not.
    const bool strip_says = strip_managed_sections(lines[i] + "\nkept\n").empty();
    starts += strip_says;
    EXPECT_EQ(matched.count(i) == 1, strip_says) << ::testing::PrintToString(lines[i]);
  }
  EXPECT_GT(starts, 20u);
  EXPECT_NE(root_script_template().find("LC_ALL=C grep -aqE '{START_MARKER}' '{HOSTS}'"),
            std::string_view::npos);
}

}  // namespace
}  // namespace zorv::commands::migration
