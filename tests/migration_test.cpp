// The 1.x leftovers check, the hosts-file strip, the backup purge, and the small gates beside
// them (the agreement, Firefox's bundle).
#include "commands/migration.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "cross_app_consent/cross_app_consent.h"
#include "profile_scan/profile_scan.h"
#include "support/data_env.h"
#include "support/temp_dir.h"

namespace zorv::commands::migration {
namespace {

using testing::DataEnv;
using testing::write_file;
namespace fs = std::filesystem;

class Leftovers : public ::testing::Test {
 protected:
  fs::path root() const { return env_.shared_dir().parent_path().parent_path().parent_path(); }
  DataEnv env_;
};

struct HostsCase {
  const char* label;
  std::string hosts;
  bool pending;
};
void PrintTo(const HostsCase& c, std::ostream* os) {
  *os << c.label;
}

class PendingFromHosts : public Leftovers, public ::testing::WithParamInterface<HostsCase> {};

TEST_P(PendingFromHosts, OnlyAWholeMarkerLineCounts) {
  write_file(root() / "etc/hosts", GetParam().hosts);
  EXPECT_EQ(migration_pending_uncached(), GetParam().pending);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PendingFromHosts,
    ::testing::Values(
        HostsCase{"plain", "127.0.0.1 localhost\n", false},
        HostsCase{"first_style", "127.0.0.1 localhost\n# Zorv Block Start\n", true},
        HostsCase{"end_alone", "# Zorv Block End", true},
        HostsCase{"padded_crlf", "  \t# Zorv Block Start \r\n", true},
        HostsCase{"second_style", "# === BEGIN ZORV BLOCK (rarazivid.com) ===\n", true},
        HostsCase{"other_domain", "# === BEGIN ZORV BLOCK (example.com) ===\n", false},
        HostsCase{"inside_a_line", "0.0.0.0 a.com # Zorv Block Start\n", false},
        HostsCase{"other_case", "# zorv block start\n", false},
        HostsCase{"latin1_comment", "127.0.0.1 localhost # caf\xe9\n# Zorv Block Start\n", true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Leftovers, HelperFilesCountAndTheBackupDoesNot) {
  EXPECT_FALSE(migration_pending_uncached());
  write_file(root() / "etc/hosts.zorv-backup", "127.0.0.1 localhost\n");
  EXPECT_FALSE(migration_pending_uncached());
  EXPECT_TRUE(user_came_from_v1x());
  for (const char* file : {"Library/LaunchDaemons/com.zorv.block.helper.plist",
                           "Library/LaunchDaemons/org.orvel.zorv-block-helper.plist",
                           "Library/PrivilegedHelperTools/com.zorv.block.helper",
                           "var/lib/zorv-block/helper-state.json"}) {
    write_file(root() / file, "x");
    EXPECT_TRUE(migration_pending_uncached()) << file;
    fs::remove(root() / file);
  }
  // A link to nothing is no helper file.
  fs::create_directories(root() / "Library/PrivilegedHelperTools");
  fs::create_symlink(root() / "nowhere",
                     root() / "Library/PrivilegedHelperTools/com.zorv.block.helper");
  EXPECT_FALSE(migration_pending_uncached());
}

TEST(StripManagedSections, KeepsTheRestLineByLine) {
  EXPECT_EQ(strip_managed_sections("a\r\n# Zorv Block Start\nb\n  # Zorv Block End  \n\nc"),
            "a\n\nc\n");
  EXPECT_EQ(strip_managed_sections(
                "a\n# === BEGIN ZORV BLOCK (rarazivid.com) ===\nb\n# Zorv Block End\nc\n"),
            "a\nc\n");
  EXPECT_EQ(strip_managed_sections("a\n# Zorv Block End\nb\n# Zorv Block Start\nc\nd\n"), "a\nb\n");
  EXPECT_EQ(strip_managed_sections(" keep  \r"), " keep  \r\n");
  EXPECT_EQ(strip_managed_sections(""), "");
  EXPECT_EQ(strip_managed_sections("# caf\xe9\n# Zorv Block Start\nb\n# Zorv Block End\n"),
            "# caf\xe9\n");
}

TEST_F(Leftovers, PurgeRemovesTheBackupAndTheGivenBackupsFolder) {
  write_file(root() / "etc/hosts.zorv-backup", "x");
  write_file(env_.per_user_dir() / "backups/hosts.1", "x");
  write_file(root() / "etc/hosts", "kept");
  purge_legacy_backups_sync();
  EXPECT_FALSE(fs::exists(root() / "etc/hosts.zorv-backup"));
  EXPECT_TRUE(fs::exists(env_.per_user_dir() / "backups/hosts.1"));
  purge_legacy_backups_sync(env_.per_user_dir());
  EXPECT_FALSE(fs::exists(env_.per_user_dir() / "backups"));
  EXPECT_TRUE(fs::exists(root() / "etc/hosts"));
}

struct EulaCase {
  const char* label;
  std::string file;
  bool accepted;
};
void PrintTo(const EulaCase& c, std::ostream* os) {
  *os << c.label;
}

class EulaGate : public ::testing::TestWithParam<EulaCase> {};

TEST_P(EulaGate, ReadsTheFileAfresh) {
  DataEnv env;
  if (!GetParam().file.empty()) write_file(env.per_user_file(), GetParam().file);
  EXPECT_EQ(cross_app_consent::has_accepted_eula_in_data(), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EulaGate,
    ::testing::Values(EulaCase{"no_file", "", false},
                      EulaCase{"revision", R"({"settings":{"eulaAcceptedRevision":2}})", true},
                      EulaCase{"revision_zero", R"({"settings":{"eulaAcceptedRevision":0}})",
                               false},
                      EulaCase{"older_flag", R"({"settings":{"eulaAccepted":true}})", true},
                      EulaCase{"older_flag_false", R"({"settings":{"eulaAccepted":false}})", false},
                      EulaCase{"not_json", "{", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FirefoxInstalled, LooksInBothApplicationsFolders) {
  DataEnv env;
  EXPECT_FALSE(profile_scan::firefox_app_installed());
  fs::create_directories(env.home() / "Applications/Firefox.app");
  EXPECT_TRUE(profile_scan::firefox_app_installed());
  fs::remove_all(env.home() / "Applications");
  fs::create_directories(env.shared_dir().parent_path().parent_path().parent_path() /
                         "Applications/Firefox.app");
  EXPECT_TRUE(profile_scan::firefox_app_installed());
}

}  // namespace
}  // namespace zorv::commands::migration
