#include "cross_app_consent/cross_app_consent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/full_disk_access.h"
#include "support/data_env.h"
#include "support/temp_dir.h"

namespace zorv::cross_app_consent {
namespace {

namespace fs = std::filesystem;
namespace fda = platform::full_disk_access;
using testing::DataEnv;
using testing::LogCapture;
using testing::read_file;
using testing::write_file;

constexpr const char* kPlist =
    "Library/Containers/com.apple.Safari/Data/Library/Safari/WebExtensions/Extensions.plist";

class Consent : public ::testing::Test {
 protected:
  void TearDown() override { fda::set_granted_for_tests(true); }
  fs::path plist() const { return env.home() / kPlist; }
  fs::path marker() const { return env.per_user_dir() / "safari-fda-onboarded.v1"; }
  size_t count(const LogCapture& log, const std::string& fragment) const {
    auto lines = log.lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
      return l.find(fragment) != std::string::npos;
    }));
  }
  DataEnv env;
};

// --- the Full Disk Access seam

TEST_F(Consent, SeamReadsNormallyAndMapsErrorKinds) {
  write_file(plist(), "bytes");
  auto r = fda::read_file(plist());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "bytes");
  auto missing = fda::read_file(plist().parent_path() / "none.plist");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, fda::IoErrorKind::NotFound);
  EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
  auto folder = fda::read_file(plist().parent_path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().kind, fda::IoErrorKind::Other);
  EXPECT_EQ(fda::io_error(EACCES).kind, fda::IoErrorKind::PermissionDenied);
  EXPECT_EQ(fda::io_error(EPERM).kind, fda::IoErrorKind::PermissionDenied);
  auto names = fda::list_folder(plist().parent_path());
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, std::vector<std::string>{"Extensions.plist"});
  EXPECT_EQ(*fda::file_kind(plist()), fda::FileKind::Regular);
  EXPECT_EQ(*fda::file_kind(plist().parent_path()), fda::FileKind::Folder);
}

TEST_F(Consent, WithdrawnAccessRefusesWhatExistsInSafarisContainerOnly) {
  write_file(plist(), "bytes");
  const fs::path profiles =
      env.home() / "Library/Containers/com.apple.Safari/Data/Library/Safari/Profiles";
  fs::create_directories(profiles / "A");
  write_file(env.home() / "Library/Containers/com.apple.Other/file", "x");
  fda::set_granted_for_tests(false);

  auto denied = fda::read_file(plist());
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error().kind, fda::IoErrorKind::PermissionDenied);
  EXPECT_EQ(denied.error().text, "Operation not permitted (os error 1)");
  EXPECT_EQ(fda::list_folder(profiles).error().kind, fda::IoErrorKind::PermissionDenied);
  EXPECT_EQ(fda::file_kind(profiles / "A").error().kind, fda::IoErrorKind::PermissionDenied);
  EXPECT_EQ(fda::list_folder(env.home() / "Library/Containers/com.apple.Safari").error().kind,
            fda::IoErrorKind::PermissionDenied);
  // Missing things stay missing; other applications' containers are not ours to refuse.
  EXPECT_EQ(fda::read_file(profiles / "B/WebExtensions/Extensions.plist").error().kind,
            fda::IoErrorKind::NotFound);
  EXPECT_EQ(fda::file_kind(profiles / "B").error().kind, fda::IoErrorKind::NotFound);
  EXPECT_TRUE(fda::read_file(env.home() / "Library/Containers/com.apple.Other/file").ok());
  write_file(env.home() / "Library/Containers/com.apple.SafariX/f", "x");
  EXPECT_TRUE(fda::read_file(env.home() / "Library/Containers/com.apple.SafariX/f").ok());

  fda::set_granted_for_tests(true);
  EXPECT_TRUE(fda::read_file(plist()).ok());
}

// --- the agreement gate

struct GateCase {
  const char* label;
  const char* file;  // nullptr: no data file
  bool accepted;
};
void PrintTo(const GateCase& c, std::ostream* os) {
  *os << c.label;
}

class EulaGateExact : public ::testing::TestWithParam<GateCase> {};

TEST_P(EulaGateExact, AnswersFromTheFile) {
  DataEnv env;
  if (GetParam().file) write_file(env.per_user_file(), GetParam().file);
  LogCapture log;
  EXPECT_EQ(has_accepted_eula_in_data(), GetParam().accepted);
  // The gate itself logs nothing; the shared reading reports a file it cannot parse.
  const bool parses = std::string_view(GetParam().label) != "not_json";
  EXPECT_EQ(log.lines().size(), parses ? 0u : 1u);
  EXPECT_EQ(log.contains("[WARN] cannot parse "), !parses);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EulaGateExact,
    ::testing::Values(
        GateCase{"no_file", nullptr, false}, GateCase{"empty_object", "{}", false},
        GateCase{"array_root", "[1]", false},
        GateCase{"settings_array", R"({"settings":[]})", false},
        GateCase{"revision_1", R"({"settings":{"eulaAcceptedRevision":1}})", true},
        GateCase{"revision_2", R"({"settings":{"eulaAcceptedRevision":2}})", true},
        GateCase{"revision_0_old_true",
                 R"({"settings":{"eulaAcceptedRevision":0,"eulaAccepted":true}})", true},
        GateCase{"revision_minus_1", R"({"settings":{"eulaAcceptedRevision":-1}})", false},
        GateCase{"revision_1_0", R"({"settings":{"eulaAcceptedRevision":1.0}})", false},
        GateCase{"revision_0_5", R"({"settings":{"eulaAcceptedRevision":0.5}})", false},
        GateCase{"revision_1e0", R"({"settings":{"eulaAcceptedRevision":1e0}})", false},
        GateCase{"revision_string", R"({"settings":{"eulaAcceptedRevision":"1"}})", false},
        GateCase{"revision_1_0_old_true",
                 R"({"settings":{"eulaAcceptedRevision":1.0,"eulaAccepted":true}})", true},
        GateCase{"old_string", R"({"settings":{"eulaAccepted":"true"}})", false},
        GateCase{"revision_null_old_true",
                 R"({"settings":{"eulaAcceptedRevision":null,"eulaAccepted":true}})", true},
        // No "blocklists": the typed records refuse this file, the gate still reads it.
        GateCase{"typed_reader_refuses", R"({"settings":{"eulaAcceptedRevision":1},"blocks":7})",
                 true},
        GateCase{"not_json", "{\"settings\":", false}),
    [](const auto& info) { return std::string(info.param.label); });

// The gate reads through a link at the data file, and sees a new answer as soon as it is saved.
TEST(EulaGate, FollowsALinkAndSeesEachSave) {
  DataEnv env;
  const auto target = env.home() / "elsewhere.json";
  write_file(target, R"({"settings":{"eulaAcceptedRevision":1}})");
  std::filesystem::create_directories(env.per_user_file().parent_path());
  std::filesystem::create_symlink(target, env.per_user_file());
  EXPECT_TRUE(has_accepted_eula_in_data());
  std::filesystem::remove(env.per_user_file());
  for (const bool accepted : {false, true, false}) {
    write_file(env.per_user_file(), accepted ? R"({"settings":{"eulaAccepted":true}})" : "{}");
    EXPECT_EQ(has_accepted_eula_in_data(), accepted);
  }
}

TEST_F(Consent, LoggedGateDefersWithOneInfoLine) {
  LogCapture log;
  EXPECT_FALSE(has_accepted_eula_logged());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("[zorv_block_lib::cross_app_consent][INFO] tcc-probe: deferring "
                                "web automation \u2014 EULA not accepted in data file"),
            std::string::npos)
      << log.lines()[0];
  write_file(env.per_user_file(), R"({"settings":{"eulaAcceptedRevision":1}})");
  EXPECT_TRUE(has_accepted_eula_logged());
  EXPECT_EQ(log.lines().size(), 1u);
}

// --- the marker

struct MarkerCase {
  const char* label;
  const char* content;  // nullptr: a folder at the marker's path
  std::optional<SafariFdaChoice> choice;
  const char* label_text;
};
void PrintTo(const MarkerCase& c, std::ostream* os) {
  *os << c.label;
}

class MarkerRead : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerRead, ReadsTrimmedAndExact) {
  DataEnv env;
  const auto path = env.per_user_dir() / "safari-fda-onboarded.v1";
  ASSERT_EQ(safari_fda_marker_path(), path);
  if (GetParam().content)
    write_file(path, GetParam().content);
  else
    fs::create_directories(path);
  EXPECT_EQ(safari_fda_choice(), GetParam().choice);
  EXPECT_EQ(safari_fda_onboarding_choice_label(), GetParam().label_text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MarkerRead,
    ::testing::Values(
        MarkerCase{"granted", "granted", SafariFdaChoice::Granted, "granted"},
        MarkerCase{"granted_lf", "granted\n", SafariFdaChoice::Granted, "granted"},
        MarkerCase{"revoked_spaces_crlf", "  revoked\r\n", SafariFdaChoice::Revoked, "revoked"},
        MarkerCase{"capital", "Granted", std::nullopt, ""},
        MarkerCase{"granted_already", "granted-already", SafariFdaChoice::Granted, "granted"},
        MarkerCase{"granted_space_already", "granted already", std::nullopt, ""},
        MarkerCase{"empty", "", std::nullopt, ""},
        MarkerCase{"invalid_utf8", "granted\xff", std::nullopt, ""},
        MarkerCase{"folder", nullptr, std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Consent, MissingMarkerHasNoChoiceAndAnEmptyLabel) {
  EXPECT_EQ(safari_fda_choice(), std::nullopt);
  EXPECT_EQ(safari_fda_onboarding_choice_label(), "");
}

TEST_F(Consent, MarkingGrantedCreatesTheFolderAndWritesSevenBytes) {
  mark_safari_fda_granted();
  EXPECT_EQ(read_file(marker()), "granted");
  write_file(marker(), "revoked");
  mark_safari_fda_granted();
  EXPECT_EQ(read_file(marker()), "granted");
  // Atomic: no temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(env.per_user_dir()), fs::directory_iterator()), 1);
}

TEST_F(Consent, ClearingTouchesOnlyAGrantedMarker) {
  {
    LogCapture log;
    clear_fda_marker_on_safari_plist_denied();
    EXPECT_FALSE(fs::exists(marker()));
    write_file(marker(), "revoked");
    clear_fda_marker_on_safari_plist_denied();
    EXPECT_EQ(read_file(marker()), "revoked");
    EXPECT_TRUE(log.lines().empty());
  }
  write_file(marker(), "granted-already\n");
  LogCapture log;
  clear_fda_marker_on_safari_plist_denied();
  EXPECT_EQ(read_file(marker()), "revoked");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("[WARN] safari-fda: extension plist PermissionDenied \u2014 "
                                "marking FDA revoked"),
            std::string::npos);
}

TEST_F(Consent, ProbeReadsThroughTheSeam) {
  LogCapture log;
  EXPECT_FALSE(safari_extensions_plist_readable());
  write_file(plist(), "");
  EXPECT_TRUE(safari_extensions_plist_readable()) << "an empty list is readable";
  fda::set_granted_for_tests(false);
  EXPECT_FALSE(safari_extensions_plist_readable());
  fda::set_granted_for_tests(true);
  fs::remove(plist());
  fs::create_directories(plist());
  EXPECT_FALSE(safari_extensions_plist_readable()) << "a folder in its place";
  ASSERT_EQ(log.lines().size(), 4u);
  EXPECT_NE(
      log.lines()[0].find("[INFO] tcc-probe: about to read (Safari FDA probe) " + plist().string()),
      std::string::npos);
}

// --- sync

struct SyncCase {
  const char* label;
  const char* marker;  // nullptr: none
  bool readable;
  bool answer;
  const char* marker_after;  // nullptr: none
  size_t probes;
  size_t warns;
};
void PrintTo(const SyncCase& c, std::ostream* os) {
  *os << c.label;
}

class Sync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(Sync, KeepsTheMarkerInStepWithTheProbe) {
  DataEnv env;
  const auto& c = GetParam();
  write_file(env.home() / kPlist, "<plist/>");
  fda::set_granted_for_tests(c.readable);
  const auto marker = env.per_user_dir() / "safari-fda-onboarded.v1";
  if (c.marker) write_file(marker, c.marker);
  LogCapture log;
  EXPECT_EQ(sync_safari_fda_access(), c.answer);
  fda::set_granted_for_tests(true);
  if (c.marker_after)
    EXPECT_EQ(read_file(marker), c.marker_after);
  else
    EXPECT_FALSE(fs::exists(marker));
  size_t probes = 0, warns = 0;
  for (const auto& line : log.lines()) {
    probes += line.find("tcc-probe: about to read (Safari FDA probe)") != std::string::npos;
    warns += line.find(
                 "[WARN] safari-fda: marker granted but plist unreadable \u2014 marking "
                 "revoked") != std::string::npos;
  }
  EXPECT_EQ(probes, c.probes);
  EXPECT_EQ(warns, c.warns);
  EXPECT_EQ(log.lines().size(), c.probes + c.warns);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Sync,
    ::testing::Values(SyncCase{"granted_readable", "granted", true, true, "granted", 2, 0},
                      SyncCase{"granted_denied", "granted", false, false, "revoked", 2, 1},
                      SyncCase{"revoked_readable", "revoked", true, true, "revoked", 1, 0},
                      SyncCase{"revoked_denied", "revoked", false, false, "revoked", 1, 0},
                      SyncCase{"none_readable", nullptr, true, true, nullptr, 1, 0},
                      SyncCase{"none_denied", nullptr, false, false, nullptr, 1, 0}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zorv::cross_app_consent
