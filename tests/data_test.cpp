#include "commands/data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "commands/grace.h"
#include "support/data_env.h"
#include "support/fs.h"
#include "support/identity.h"
#include "support/json.h"
#include "support/temp_dir.h"

namespace zorv::commands::data {
namespace {

using zorv::testing::DataEnv;
using zorv::testing::LogCapture;
using zorv::testing::mode_of;
using zorv::testing::NoAppDataDir;
using zorv::testing::read_file;
using zorv::testing::set_mtime;
using zorv::testing::write_file;
namespace stdfs = std::filesystem;

const std::string kEmptyDoc = R"({"blocklists":[],"activeBlocks":[],"settings":{}})";

std::string doc_with_settings(const std::string& settings) {
  return R"({"blocklists":[],"activeBlocks":[],"settings":)" + settings + "}";
}

json::Json parsed(const stdfs::path& p) {
  auto j = json::parse(read_file(p));
  EXPECT_TRUE(j) << p;
  return j ? *j : json::Json();
}

// ---- where the data file lives

enum class Shared { Missing, EmptyDir, DataFile, HelperState, DirIsAFile, DanglingDataLink };

struct LocationCase {
  const char* name;
  Shared setup;
  bool shared;
};
void PrintTo(const LocationCase& c, std::ostream* os) {
  *os << c.name;
}

class Location : public ::testing::TestWithParam<LocationCase> {
 protected:
  DataEnv env;
};

TEST_P(Location, SharedWhenItsFilesExistOrItsFolderTakesAProbe) {
  const auto& c = GetParam();
  switch (c.setup) {
    case Shared::Missing:
      break;
    case Shared::EmptyDir:
      stdfs::create_directories(env.shared_dir());
      break;
    case Shared::DataFile:
      write_file(env.shared_file(), kEmptyDoc);
      break;
    case Shared::HelperState:
      write_file(env.shared_dir() / "helper-state.json", "{}");
      break;
    case Shared::DirIsAFile:
      write_file(env.shared_dir(), "not a folder");
      break;
    case Shared::DanglingDataLink:
      stdfs::create_directories(env.shared_dir());
      stdfs::create_symlink(env.shared_dir() / "gone", env.shared_file());
      break;
  }
  EXPECT_EQ(should_use_shared_data_path(), c.shared);
  const auto expected = c.shared ? env.shared_file() : env.per_user_file();
  auto canonical = canonical_data_path(env.app);
  ASSERT_TRUE(canonical);
  EXPECT_EQ(*canonical, expected);
  EXPECT_EQ(canonical_data_path_static(), expected);

  // The probe is never left behind.
  if (stdfs::is_directory(env.shared_dir())) {
    for (const auto& e : stdfs::directory_iterator(env.shared_dir()))
      EXPECT_EQ(e.path().filename().string().rfind(".write-test", 0), std::string::npos)
          << e.path();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Location,
    ::testing::Values(LocationCase{"NoSharedFolder", Shared::Missing, false},
                      LocationCase{"WritableEmptyFolder", Shared::EmptyDir, true},
                      LocationCase{"SharedDataFile", Shared::DataFile, true},
                      LocationCase{"HelperStateFile", Shared::HelperState, true},
                      LocationCase{"FolderIsAFile", Shared::DirIsAFile, false},
                      // the link is not the file, but the folder still takes the probe
                      LocationCase{"DanglingLinkInWritableFolder", Shared::DanglingDataLink, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocationProbe, ALinkPlantedAtTheProbeNameIsNeverWrittenThrough) {
  DataEnv env;
  stdfs::create_directories(env.shared_dir());
  write_file(env.home() / "victim", "keep");
  stdfs::create_symlink(env.home() / "victim", env.shared_dir() / ".write-test");
  EXPECT_TRUE(should_use_shared_data_path());
  EXPECT_EQ(read_file(env.home() / "victim"), "keep");
  EXPECT_TRUE(stdfs::is_symlink(env.shared_dir() / ".write-test"));
}

TEST(LocationWithoutHome, DataCommandsAnswerAnErrorInsteadOfEnding) {
  DataEnv env;
  NoAppDataDir none;
  auto path = canonical_data_path(none);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "Failed to get app data dir");
  auto loaded = load_data(none);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "Failed to get app data dir");
  auto saved = save_data(none, models::AppData{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Failed to get app data dir");
  wipe_user_data(none);  // still wipes what it can find

  // With the shared location in use the per-user folder is not needed.
  stdfs::create_directories(env.shared_dir());
  EXPECT_TRUE(load_data(none));
  EXPECT_TRUE(save_data(none, models::AppData{}));
  EXPECT_TRUE(stdfs::exists(env.shared_file()));
}

TEST(EnsureDataDir, CreatesAncestorsAndQuotesTheFolderOnFailure) {
  DataEnv env;
  const auto file = env.home() / "a" / "b" / "c.json";
  ASSERT_TRUE(ensure_data_dir(file));
  EXPECT_TRUE(stdfs::is_directory(file.parent_path()));
  EXPECT_TRUE(ensure_data_dir(file));

  write_file(env.home() / "blocker", "x");
  auto s = ensure_data_dir(env.home() / "blocker" / "sub" / "f.json");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().rfind("Failed to create data directory \"" +
                                (env.home() / "blocker" / "sub").string() + "\": ",
                            0),
            0u)
      << s.error();
}

TEST(SharedPermissions, SetsTheBitsAndLogsWhatItCannotDo) {
  DataEnv env;
  const auto file = env.home() / "f.json";
  write_file(file, "{}");
  ::chmod(file.c_str(), 0600);
  set_shared_permissions(file);
  EXPECT_EQ(mode_of(file), 0666u);

  write_file(env.home() / "victim", "x");
  ::chmod((env.home() / "victim").c_str(), 0600);
  stdfs::create_symlink(env.home() / "victim", env.home() / "link");
  LogCapture log;
  set_shared_permissions(env.home() / "link");
  EXPECT_EQ(mode_of(env.home() / "victim"), 0600u);
  EXPECT_TRUE(log.contains("[WARN] Could not set shared permissions on \"" +
                           (env.home() / "link").string() + "\": "));
}

// ---- load: the target as it is, normalised

struct NormaliseCase {
  const char* name;
  std::string settings;
  std::optional<std::uint32_t> revision;
  bool rewritten;
};
void PrintTo(const NormaliseCase& c, std::ostream* os) {
  *os << c.name;
}

class LoadNormalise : public ::testing::TestWithParam<NormaliseCase> {
 protected:
  DataEnv env;
};

TEST_P(LoadNormalise, FoldsTheOldAgreementFlagIntoTheRevision) {
  const auto& c = GetParam();
  const std::string original = doc_with_settings(c.settings);
  write_file(env.per_user_file(), original);
  ::chmod(env.per_user_file().c_str(), 0644);

  auto loaded = load_data(env.app);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->settings.eulaAcceptedRevision, c.revision);
  EXPECT_FALSE(loaded->settings.extra.contains("eulaAccepted"));
  if (c.rewritten) {
    EXPECT_EQ(read_file(env.per_user_file()), models::write_pretty(*loaded));
    EXPECT_EQ(mode_of(env.per_user_file()), 0600u);
  } else {
    EXPECT_EQ(read_file(env.per_user_file()), original);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadNormalise,
    ::testing::Values(
        NormaliseCase{"AcceptedTrue", R"({"eulaAccepted":true})", 1, true},
        NormaliseCase{"AcceptedFalse", R"({"eulaAccepted":false})", std::nullopt, true},
        NormaliseCase{"AcceptedNotABoolean", R"({"eulaAccepted":"yes"})", std::nullopt, true},
        NormaliseCase{"RevisionAlreadySet", R"({"eulaAccepted":true,"eulaAcceptedRevision":2})", 2,
                      true},
        NormaliseCase{"NothingToDo", R"({"eulaAcceptedRevision":1,"themeMode":"dark"})", 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Load, NothingAnywhereAnswersTheDefaultAndWritesNothing) {
  DataEnv env;
  auto loaded = load_data(env.app);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, models::AppData{});
  EXPECT_TRUE(stdfs::is_directory(env.per_user_dir()));
  EXPECT_TRUE(stdfs::is_empty(env.per_user_dir()));
  EXPECT_FALSE(stdfs::exists(env.app_support() / "com.zorv.block"));

  ASSERT_TRUE(save_data(env.app, *loaded));
  EXPECT_EQ(read_file(env.per_user_file()), models::write_pretty(models::AppData{}));
}

struct BadTargetCase {
  const char* name;
  std::function<void(const DataEnv&)> plant;
  std::string error_start;
};
void PrintTo(const BadTargetCase& c, std::ostream* os) {
  *os << c.name;
}

class LoadBadTarget : public ::testing::TestWithParam<BadTargetCase> {
 protected:
  DataEnv env;
};

TEST_P(LoadBadTarget, AnswersTheErrorAndLeavesTheFile) {
  GetParam().plant(env);
  auto loaded = load_data(env.app);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().rfind(GetParam().error_start, 0), 0u) << loaded.error();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadBadTarget,
    ::testing::Values(
        BadTargetCase{"SharedFileUnreadable",
                      [](const DataEnv& e) { stdfs::create_directories(e.shared_file()); },
                      files::os_error_text(EISDIR)},
        BadTargetCase{"NotJson", [](const DataEnv& e) { write_file(e.per_user_file(), "{oops"); },
                      ""},
        BadTargetCase{"MissingField",
                      [](const DataEnv& e) {
                        write_file(e.per_user_file(), R"({"activeBlocks":[],"settings":{}})");
                      },
                      "missing field `blocklists`"},
        BadTargetCase{"LinkPlantedAtTheDataFile",
                      [](const DataEnv& e) {
                        write_file(e.home() / "elsewhere.json", kEmptyDoc);
                        stdfs::create_directories(e.per_user_dir());
                        stdfs::create_symlink(e.home() / "elsewhere.json", e.per_user_file());
                      },
                      "The data file is a symbolic link and is not followed"},
        BadTargetCase{"DanglingLinkAtTheDataFile",
                      [](const DataEnv& e) {
                        stdfs::create_directories(e.per_user_dir());
                        stdfs::create_symlink(e.home() / "gone.json", e.per_user_file());
                      },
                      "The data file is a symbolic link and is not followed"},
        // The shared location is in use; the per-user file is the older copy.
        BadTargetCase{"LinkAtTheOlderPerUserCopy",
                      [](const DataEnv& e) {
                        stdfs::create_directories(e.shared_dir());
                        write_file(e.home() / "elsewhere.json", kEmptyDoc);
                        stdfs::create_directories(e.per_user_dir());
                        stdfs::create_symlink(e.home() / "elsewhere.json", e.per_user_file());
                      },
                      "The data file is a symbolic link and is not followed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Load, NormalisingWriteThatFailsAnswersTheErrorAndKeepsTheFile) {
  DataEnv env;
  const std::string original = doc_with_settings(R"({"eulaAccepted":true})");
  write_file(env.per_user_file(), original);
  files::set_write_interrupt_for_tests(
      [](const stdfs::path&) -> Status { return make_error("disk gone"); });
  auto loaded = load_data(env.app);
  files::set_write_interrupt_for_tests(nullptr);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "disk gone");
  EXPECT_EQ(read_file(env.per_user_file()), original);
}

// ---- load: migrating the newest older copy

enum Copy { PerUser, ZorvDot, ZorvDash };

struct MigrationCase {
  const char* name;
  bool shared_target;
  std::vector<std::pair<Copy, std::pair<long, long>>> copies;  // which copy, its mtime
  Copy expected;
};
void PrintTo(const MigrationCase& c, std::ostream* os) {
  *os << c.name;
}

class LoadMigration : public ::testing::TestWithParam<MigrationCase> {
 protected:
  stdfs::path path_of(Copy c) const {
    switch (c) {
      case PerUser:
        return env.per_user_file();
      case ZorvDot:
        return env.older_file("com.zorv.block");
      case ZorvDash:
        return env.older_file("zorv-block");
    }
    return {};
  }
  DataEnv env;
};

TEST_P(LoadMigration, TakesTheNewestCopyEarlierInOrderOnTies) {
  const auto& c = GetParam();
  if (c.shared_target) stdfs::create_directories(env.shared_dir());
  for (const auto& [copy, time] : c.copies) {
    const std::string marker = std::to_string(static_cast<int>(copy));
    write_file(path_of(copy), doc_with_settings(R"({"eulaAccepted":true,"from":)" + marker + "}"));
    set_mtime(path_of(copy), time.first, time.second);
  }
  const auto target = c.shared_target ? env.shared_file() : env.per_user_file();
  LogCapture log;

  auto loaded = load_data(env.app);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->settings.extra.at("from"), static_cast<int>(c.expected));
  EXPECT_EQ(loaded->settings.eulaAcceptedRevision, 1u);
  EXPECT_EQ(read_file(target), models::write_pretty(*loaded));
  EXPECT_EQ(mode_of(target), c.shared_target ? 0666u : 0600u);
  EXPECT_TRUE(log.contains("[zorv_block_lib::commands::data][INFO] Migrating data into canonical " +
                           std::string(c.shared_target ? "shared" : "per-user") + " location: \"" +
                           path_of(c.expected).string() + "\" -> \"" + target.string() + "\""));
  // The older copies stay where they were.
  for (const auto& [copy, time] : c.copies) EXPECT_TRUE(stdfs::exists(path_of(copy)));
  EXPECT_FALSE(stdfs::exists(env.mirror()));

  // Once in place, the next load reads the target and migrates nothing.
  LogCapture again;
  ASSERT_TRUE(load_data(env.app));
  EXPECT_FALSE(again.contains("Migrating"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadMigration,
    ::testing::Values(
        MigrationCase{"PerUserIntoShared", true, {{PerUser, {100, 0}}}, PerUser},
        MigrationCase{"NewestWins",
                      true,
                      {{PerUser, {100, 0}}, {ZorvDot, {300, 0}}, {ZorvDash, {200, 0}}},
                      ZorvDot},
        MigrationCase{
            "NanosecondsDecide", true, {{PerUser, {100, 5}}, {ZorvDash, {100, 6}}}, ZorvDash},
        MigrationCase{"TieGoesToPerUser",
                      true,
                      {{PerUser, {100, 7}}, {ZorvDot, {100, 7}}, {ZorvDash, {100, 7}}},
                      PerUser},
        MigrationCase{
            "TieAmongOlderFolders", false, {{ZorvDot, {100, 0}}, {ZorvDash, {100, 0}}}, ZorvDot},
        MigrationCase{"OnlyTheLastFolder", false, {{ZorvDash, {50, 0}}}, ZorvDash}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- save: the core-owned keys come from the disk

struct SaveCase {
  const char* name;
  std::optional<std::string> disk;  // nothing: no file
  json::Json expected_core;         // the three keys as written, absent ones left out
};
void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

class Save : public ::testing::TestWithParam<SaveCase> {
 protected:
  DataEnv env;
};

TEST_P(Save, TakesTheCoreKeysBackFromTheDisk) {
  const auto& c = GetParam();
  if (c.disk) write_file(env.per_user_file(), *c.disk);
  models::AppData sent;
  sent.settings.extra["enforcementEnabled"] = false;
  sent.settings.extra["extensionGraceSeconds"] = 300;
  sent.settings.extra["blockingMethods"] = json::Json{{"safari", "extension"}};
  sent.settings.extra["themeMode"] = "dark";
  sent.settings.extra["migrationRanAt"] = 12345;

  ASSERT_TRUE(save_data(env.app, sent));
  auto written = parsed(env.per_user_file());
  json::Json core = json::Json::object();
  for (const char* key : {"enforcementEnabled", "extensionGraceSeconds", "blockingMethods"})
    if (written["settings"].contains(key)) core[key] = written["settings"][key];
  EXPECT_EQ(core, c.expected_core);
  EXPECT_EQ(written["settings"]["themeMode"], "dark");
  EXPECT_EQ(written["settings"]["migrationRanAt"], 12345);
  EXPECT_EQ(mode_of(env.per_user_file()), 0600u);
}

const json::Json kAsSent = {{"enforcementEnabled", false},
                            {"extensionGraceSeconds", 300},
                            {"blockingMethods", {{"safari", "extension"}}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Save,
    ::testing::Values(
        SaveCase{
            "DiskHoldsAllThree",
            doc_with_settings(
                R"({"enforcementEnabled":true,"extensionGraceSeconds":"odd","blockingMethods":{"chrome":"extension"}})"),
            {{"enforcementEnabled", true},
             {"extensionGraceSeconds", "odd"},
             {"blockingMethods", {{"chrome", "extension"}}}}},
        SaveCase{"DiskLacksThemAll", doc_with_settings("{}"), json::Json::object()},
        SaveCase{"DiskLacksBlockingMethods",
                 doc_with_settings(R"({"enforcementEnabled":true})"),
                 {{"enforcementEnabled", true}}},
        SaveCase{"NoFile", std::nullopt, kAsSent},
        SaveCase{"DiskNotJson", std::string("{broken"), kAsSent},
        SaveCase{"DiskRootNotAnObject", std::string("[1,2]"), kAsSent},
        SaveCase{"DiskSettingsNotAnObject", std::string(R"({"settings":7})"), kAsSent}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaveShared, TheSharedFileIsForEveryAccount) {
  DataEnv env;
  stdfs::create_directories(env.shared_dir());
  ASSERT_TRUE(save_data(env.app, models::AppData{}));
  EXPECT_EQ(mode_of(env.shared_file()), 0666u);
  EXPECT_FALSE(stdfs::exists(env.per_user_file()));
}

TEST(SaveMirror, FollowsSafarisMethodOnDisk) {
  DataEnv env;
  write_file(env.per_user_file(),
             doc_with_settings(R"({"blockingMethods":{"safari":"extension"}})"));
  ASSERT_TRUE(save_data(env.app, models::AppData{}));
  EXPECT_EQ(read_file(env.mirror()), read_file(env.per_user_file()));

  write_file(env.per_user_file(),
             doc_with_settings(R"({"blockingMethods":{"safari":"automation"}})"));
  ASSERT_TRUE(save_data(env.app, models::AppData{}));
  EXPECT_FALSE(stdfs::exists(env.mirror()));
}

TEST(SaveFailure, AWriteFailingMidwayLeavesThePreviousFileByteForByte) {
  DataEnv env;
  const std::string before =
      doc_with_settings(R"({"enforcementEnabled":true,"blockingMethods":{"safari":"extension"}})");
  write_file(env.per_user_file(), before);
  ASSERT_TRUE(save_data(env.app, models::AppData{}));  // a whole mirror to keep
  const std::string saved = read_file(env.per_user_file());

  files::set_write_interrupt_for_tests(
      [](const stdfs::path&) -> Status { return make_error("Input/output error"); });
  models::AppData changed;
  changed.settings.onboardingComplete = true;
  auto s = save_data(env.app, changed);
  auto edit = grace::set_extension_grace_seconds(env.app, 10);
  files::set_write_interrupt_for_tests(nullptr);

  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "Input/output error");
  ASSERT_FALSE(edit);
  EXPECT_EQ(edit.error(), "write data: Input/output error");
  EXPECT_EQ(read_file(env.per_user_file()), saved);
  EXPECT_EQ(read_file(env.mirror()), saved);
  EXPECT_EQ(
      std::distance(stdfs::directory_iterator(env.per_user_dir()), stdfs::directory_iterator()), 1);
}

// ---- concurrent readers and writers

TEST(Concurrency, ReadersNeverSeeHalfAFileAndEditsSurviveSaves) {
  DataEnv env;
  models::AppData record;
  for (int i = 0; i < 200; ++i)
    record.settings.extra["pref" + std::to_string(i)] = std::string(50, 'x');
  ASSERT_TRUE(save_data(env.app, record));

  std::atomic<bool> stop{false};
  std::atomic<int> parse_failures{0}, reads{0};
  std::thread reader([&] {
    while (!stop) {
      auto text = files::read_file(env.per_user_file());
      if (!text || !json::parse(*text)) ++parse_failures;
      ++reads;
    }
  });
  std::atomic<bool> edits_done{false};
  std::thread saver([&] {
    while (!edits_done) EXPECT_TRUE(save_data(env.app, record));
  });
  std::uint64_t last_set = 0;
  std::thread editor([&] {
    for (std::uint64_t s = 5; s <= 150; ++s) {
      EXPECT_TRUE(grace::set_extension_grace_seconds(env.app, s));
      EXPECT_EQ(grace::get_extension_grace_seconds(env.app), s) << "a save undid the edit";
      last_set = s;
    }
    edits_done = true;
  });
  saver.join();
  editor.join();
  stop = true;
  reader.join();

  EXPECT_EQ(parse_failures.load(), 0) << "of " << reads.load() << " reads";
  // A save read the disk's keys under the same lock as the edits, so none was undone.
  EXPECT_EQ(parsed(env.per_user_file())["settings"]["extensionGraceSeconds"], last_set);
}

// ---- wipe

TEST(Wipe, RemovesEveryLocationButTheSharedFolderAndTheContainer) {
  DataEnv env;
  stdfs::create_directories(env.shared_dir());
  const std::vector<stdfs::path> files = {
      env.shared_file(),
      env.shared_dir() / "helper-state.json",
      env.per_user_file(),
      env.per_user_dir() / "extension-hints-installed.v1",
      env.older_file("com.zorv.block"),
      env.older_file("zorv-block"),
      env.home() / "Library" / "Preferences" / "com.rarazivid.plist",
      env.mirror(),
  };
  for (const auto& f : files) write_file(f, "x");
  write_file(env.app_support() / "other-app" / "keep.json", "keep");
  write_file(env.home() / "Library" / "Preferences" / "other.plist", "keep");

  LogCapture log;
  wipe_user_data(env.app);
  for (const auto& f : files) EXPECT_FALSE(stdfs::exists(f)) << f;
  for (const char* folder : {"com.rarazivid", "com.zorv.block", "zorv-block"})
    EXPECT_FALSE(stdfs::exists(env.app_support() / folder)) << folder;
  EXPECT_TRUE(stdfs::is_directory(env.shared_dir()));
  EXPECT_TRUE(stdfs::is_directory(env.mirror().parent_path()));
  EXPECT_TRUE(stdfs::exists(env.app_support() / "other-app" / "keep.json"));
  EXPECT_TRUE(stdfs::exists(env.home() / "Library" / "Preferences" / "other.plist"));
  EXPECT_TRUE(log.contains("[INFO] wipe_user_data: removed " + env.per_user_dir().string()));
}

TEST(Wipe, NothingThereRemovesAndLogsNothing) {
  DataEnv env;
  LogCapture log;
  wipe_user_data(env.app);
  EXPECT_TRUE(log.lines().empty());
}

TEST(WipePath, ALinkToAFolderGoesWithoutWhatItPointsTo) {
  DataEnv env;
  write_file(env.home() / "precious" / "file", "keep");
  stdfs::create_symlink(env.home() / "precious", env.home() / "link");
  wipe_path(env.home() / "link");
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(env.home() / "link")));
  EXPECT_EQ(read_file(env.home() / "precious" / "file"), "keep");
}

// ---- small commands

class FakeWindow final : public WindowSizing {
 public:
  Status set_inner_size(double w, double h) override {
    calls.push_back("size " + std::to_string(int(w)) + "x" + std::to_string(int(h)));
    return size_error.empty() ? ok_status() : Status(make_error(size_error));
  }
  Status center() override {
    calls.push_back("center");
    return ok_status();
  }
  std::string size_error;
  std::vector<std::string> calls;
};

TEST(SmallCommands, VersionAndWindowSize) {
  EXPECT_EQ(get_app_version(), zorv::identity::kPackageVersion);
  FakeWindow w;
  ASSERT_TRUE(set_window_size(w, 4000, 10));  // not clamped
  EXPECT_EQ(w.calls, (std::vector<std::string>{"size 4000x10", "center"}));

  FakeWindow failing;
  failing.size_error = "window is gone";
  auto s = set_window_size(failing, 800, 600);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "window is gone");
  EXPECT_EQ(failing.calls, (std::vector<std::string>{"size 800x600"}));
}

}  // namespace
}  // namespace zorv::commands::data
