// The settings accessors: enforcement switch, grace period and blocking methods.
#include <gtest/gtest.h>

#include <filesystem>

#include "blocking_method/blocking_method.h"
#include "commands/blocking_method_cmd.h"
#include "commands/data.h"
#include "commands/enforcement_toggle.h"
#include "commands/grace.h"
#include "commands/setting_edit.h"
#include "support/data_env.h"
#include "support/json.h"

namespace zorv::commands {
namespace {

using json::Json;
using zorv::testing::DataEnv;
using zorv::testing::LogCapture;
using zorv::testing::mode_of;
using zorv::testing::NoAppDataDir;
using zorv::testing::read_file;
using zorv::testing::write_file;
namespace stdfs = std::filesystem;

std::string doc(const Json& settings, const Json& active_blocks = Json::array()) {
  return Json{
      {"blocklists", Json::array()}, {"activeBlocks", active_blocks}, {"settings", settings}}
      .dump();
}

Json on_disk(const DataEnv& env) {
  return *json::parse(read_file(env.per_user_file()));
}

class NoSchedule final : public enforcement_toggle::ScheduleCheck {
 public:
  bool schedule_blocks_now(const stdfs::path&) const override { return false; }
};

class RunningSchedule final : public enforcement_toggle::ScheduleCheck {
 public:
  bool schedule_blocks_now(const stdfs::path& p) const override {
    asked = p;
    return true;
  }
  mutable stdfs::path asked;
};

// ---- getters

struct GetterCase {
  const char* name;
  std::optional<std::string> file;  // nothing: no file
  bool enabled;
  std::uint64_t grace;
  blocking_method::MethodMap methods;
};
void PrintTo(const GetterCase& c, std::ostream* os) {
  *os << c.name;
}

class Getters : public ::testing::TestWithParam<GetterCase> {
 protected:
  DataEnv env;
};

TEST_P(Getters, ReadTheSettingsOrTheirDefaults) {
  const auto& c = GetParam();
  if (c.file) write_file(env.per_user_file(), *c.file);
  EXPECT_EQ(enforcement_toggle::get_enforcement_enabled(env.app), c.enabled);
  EXPECT_EQ(grace::get_extension_grace_seconds(env.app), c.grace);
  EXPECT_EQ(blocking_method::read_map(env.app), c.methods);
}

const std::string kMethods =
    R"("blockingMethods":{"chrome":"extension","brave":3,"safari":"automation","x":"y"})";

INSTANTIATE_TEST_SUITE_P(
    Cases, Getters,
    ::testing::Values(
        GetterCase{"NoFile", std::nullopt, false, 60, {}},
        GetterCase{"NotJson", "{", false, 60, {}},
        GetterCase{"Stored",
                   R"({"settings":{"enforcementEnabled":true,"extensionGraceSeconds":30,)" +
                       kMethods + "}}",
                   true,
                   30,
                   {{"chrome", "extension"}, {"safari", "automation"}, {"x", "y"}}},
        GetterCase{"BelowTheRange", R"({"settings":{"extensionGraceSeconds":3}})", false, 5, {}},
        GetterCase{
            "AboveTheRange", R"({"settings":{"extensionGraceSeconds":1000}})", false, 300, {}},
        GetterCase{"Negative", R"({"settings":{"extensionGraceSeconds":-5}})", false, 60, {}},
        GetterCase{"Fractional", R"({"settings":{"extensionGraceSeconds":30.0}})", false, 60, {}},
        GetterCase{"Text",
                   R"({"settings":{"extensionGraceSeconds":"30","enforcementEnabled":"true"}})",
                   false,
                   60,
                   {}},
        GetterCase{"WiderThan64Bits",
                   R"({"settings":{"extensionGraceSeconds":99999999999999999999}})",
                   false,
                   60,
                   {}},
        GetterCase{"SettingsNotAnObject", R"({"settings":[true]})", false, 60, {}},
        GetterCase{
            "MethodsNotAnObject", R"({"settings":{"blockingMethods":["chrome"]}})", false, 60, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MethodForKey, FirefoxAlwaysUsesTheExtensionOtherKeysAreExact) {
  DataEnv env;
  write_file(
      env.per_user_file(),
      R"({"settings":{"blockingMethods":{"firefox":"automation","chrome":"extension","safari":"Extension","opera":"extension"}}})");
  using blocking_method::BlockingMethod;
  const auto path = env.per_user_file();
  EXPECT_EQ(blocking_method::method_for_key_at_path(path, "firefox"), BlockingMethod::Extension);
  EXPECT_EQ(blocking_method::method_for_key_at_path(env.home() / "none", "firefox"),
            BlockingMethod::Extension);
  EXPECT_EQ(blocking_method::method_for_key_at_path(path, "chrome"), BlockingMethod::Extension);
  EXPECT_EQ(blocking_method::method_for_key_at_path(path, "Chrome"), BlockingMethod::Automation);
  EXPECT_EQ(blocking_method::method_for_key_at_path(path, "safari"), BlockingMethod::Automation);
  EXPECT_EQ(blocking_method::method_for_key_at_path(path, "opera"), BlockingMethod::Automation);
  EXPECT_EQ(blocking_method::method_for_key_at_path(path, "edge"), BlockingMethod::Automation);
}

// ---- the enforcement switch

Json block(std::optional<Json> start, std::optional<Json> end,
           std::optional<Json> paused = std::nullopt) {
  Json b = {{"id", "b"}, {"blocklistId", "l"}};
  if (start) b["startTime"] = *start;
  if (end) b["endTime"] = *end;
  if (paused) b["isPaused"] = *paused;
  return b;
}

const std::uint64_t kNow = setting_edit::now_ms();
const std::uint64_t kPast = kNow - 3'600'000;
const std::uint64_t kFuture = kNow + 3'600'000;

struct SwitchOffCase {
  const char* name;
  Json active_blocks;
  bool schedule_running;
  bool refused;
};
void PrintTo(const SwitchOffCase& c, std::ostream* os) {
  *os << c.name;
}

class SwitchOff : public ::testing::TestWithParam<SwitchOffCase> {
 protected:
  DataEnv env;
};

TEST_P(SwitchOff, IsRefusedWhileABlockOrScheduleBlocks) {
  const auto& c = GetParam();
  write_file(env.per_user_file(), doc({{"enforcementEnabled", true}}, c.active_blocks));
  const std::string before = read_file(env.per_user_file());
  LogCapture log;

  RunningSchedule running;
  NoSchedule none;
  const enforcement_toggle::ScheduleCheck& schedules =
      c.schedule_running ? static_cast<const enforcement_toggle::ScheduleCheck&>(running) : none;
  auto r = enforcement_toggle::set_enforcement_enabled(env.app, schedules, false);
  if (c.refused) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Can't turn off browser enforcement while a block is active.");
    EXPECT_EQ(read_file(env.per_user_file()), before);
    EXPECT_TRUE(enforcement_toggle::get_enforcement_enabled(env.app));
  } else {
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(*r);
    EXPECT_FALSE(enforcement_toggle::get_enforcement_enabled(env.app));
    EXPECT_TRUE(log.contains("enforcement_toggle: set enforcementEnabled = false"));
  }
  if (c.schedule_running && !running.asked.empty()) {
    EXPECT_EQ(running.asked, env.per_user_file());
  }

  // Switching on is never refused.
  auto on = enforcement_toggle::set_enforcement_enabled(env.app, running, true);
  ASSERT_TRUE(on);
  EXPECT_TRUE(*on);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchOff,
    ::testing::Values(
        SwitchOffCase{"NothingRuns", Json::array(), false, false},
        SwitchOffCase{"RunningBlock", Json::array({block(kPast, kFuture)}), false, true},
        SwitchOffCase{"PausedBlock", Json::array({block(kPast, kFuture, true)}), false, false},
        SwitchOffCase{"PausedNotABoolean", Json::array({block(kPast, kFuture, "yes")}), false,
                      true},
        SwitchOffCase{"EndedButNotRemoved", Json::array({block(kPast, kPast + 1)}), false, false},
        SwitchOffCase{"NoEndTime", Json::array({block(kPast, std::nullopt)}), false, true},
        SwitchOffCase{"NullEndTime", Json::array({block(kPast, nullptr)}), false, true},
        SwitchOffCase{"EndTimeIsText", Json::array({block(kPast, "later")}), false, false},
        SwitchOffCase{"NotStartedYet", Json::array({block(kFuture, std::nullopt)}), false, false},
        SwitchOffCase{"NoStartTime", Json::array({block(std::nullopt, kFuture)}), false, false},
        SwitchOffCase{"NegativeStart", Json::array({block(-1, kFuture)}), false, false},
        SwitchOffCase{"ScheduleRuns", Json::array(), true, true},
        SwitchOffCase{"PausedBlockDuringSchedule", Json::array({block(kPast, kFuture, true)}), true,
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the grace period

struct GraceCase {
  const char* name;
  std::optional<Json> stored;
  Json active_blocks;
  std::uint64_t requested;
  std::optional<std::uint64_t> answer;  // nothing: refused
  std::string refusal_tail;
};
void PrintTo(const GraceCase& c, std::ostream* os) {
  *os << c.name;
}

class GraceSet : public ::testing::TestWithParam<GraceCase> {
 protected:
  DataEnv env;
};

TEST_P(GraceSet, ClampsAndOnlyShortensDuringABlock) {
  const auto& c = GetParam();
  Json settings = Json::object();
  if (c.stored) settings["extensionGraceSeconds"] = *c.stored;
  write_file(env.per_user_file(), doc(settings, c.active_blocks));
  const std::string before = read_file(env.per_user_file());

  auto r = grace::set_extension_grace_seconds(env.app, c.requested);
  if (c.answer) {
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, *c.answer);
    EXPECT_EQ(on_disk(env)["settings"]["extensionGraceSeconds"], *c.answer);
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "Can't increase the grace period while a block is active \xE2\x80\x94 only decreases "
              "are allowed "
              "during a focus session. Current value: " +
                  c.refusal_tail);
    EXPECT_EQ(read_file(env.per_user_file()), before);
  }
}

const Json kRunning = Json::array({block(kPast, kFuture)});

INSTANTIATE_TEST_SUITE_P(
    Cases, GraceSet,
    ::testing::Values(GraceCase{"ShorterDuringBlock", 30, kRunning, 20, 20, ""},
                      GraceCase{"LongerDuringBlock", 30, kRunning, 31, std::nullopt, "30s."},
                      GraceCase{"ClampedDownNotRefused", 300, kRunning, 400, 300, ""},
                      GraceCase{"ClampedUp", 30, Json::array(), 3, 5, ""},
                      GraceCase{"HandEditedAboveRange", 1000, kRunning, 300, 300, ""},
                      GraceCase{"DefaultCurrent", std::nullopt, kRunning, 61, std::nullopt, "60s."},
                      GraceCase{"NonIntegerCountsAsDefault", "90", kRunning, 61, std::nullopt,
                                "60s."},
                      GraceCase{"LongerWithoutBlock", 30, Json::array(), 200, 200, ""},
                      GraceCase{"OpenEndedBlockDoesNotCount", 30,
                                Json::array({block(kPast, nullptr)}), 200, 200, ""},
                      GraceCase{"PausedBlockDoesNotCount", 30,
                                Json::array({block(kPast, kFuture, true)}), 200, 200, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- what every single-key edit shares

TEST(Edit, MissingFileStartsFromTheDefaultRecordSortedAndPretty) {
  DataEnv env;
  ASSERT_TRUE(grace::set_extension_grace_seconds(env.app, 42));
  const std::string text = read_file(env.per_user_file());
  EXPECT_EQ(text,
            "{\n"
            "  \"activeBlocks\": [],\n"
            "  \"blocklists\": [],\n"
            "  \"schedules\": [],\n"
            "  \"settings\": {\n"
            "    \"eulaAcceptedAt\": null,\n"
            "    \"eulaAcceptedRevision\": null,\n"
            "    \"extensionGraceSeconds\": 42,\n"
            "    \"onboardingComplete\": false\n"
            "  }\n"
            "}");
  EXPECT_EQ(mode_of(env.per_user_file()), 0600u);
  auto loaded = data::load_data(env.app);  // what an edit writes still loads
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->settings.extra.at("extensionGraceSeconds"), 42);
}

TEST(Edit, KeepsUnknownKeysAndTheSharedFilesMode) {
  DataEnv env;
  stdfs::create_directories(env.shared_dir());
  write_file(env.shared_file(),
             R"({"zeta":{"b":1,"a":2},"settings":{"themeMode":"dark"},"alpha":[1]})");
  ::chmod(env.shared_file().c_str(), 0664);
  ASSERT_TRUE(enforcement_toggle::set_enforcement_enabled(env.app, NoSchedule{}, true));
  EXPECT_EQ(
      read_file(env.shared_file()),
      "{\n  \"alpha\": [\n    1\n  ],\n  \"settings\": {\n    \"enforcementEnabled\": true,\n"
      "    \"themeMode\": \"dark\"\n  },\n  \"zeta\": {\n    \"a\": 2,\n    \"b\": 1\n  }\n}");
  EXPECT_EQ(mode_of(env.shared_file()), 0664u);
}

struct UnusableCase {
  const char* name;
  std::string content;
  std::string error;
};
void PrintTo(const UnusableCase& c, std::ostream* os) {
  *os << c.name;
}

class EditUnusable : public ::testing::TestWithParam<UnusableCase> {
 protected:
  DataEnv env;
};

TEST_P(EditUnusable, EverySetterAnswersAnErrorAndWritesNothing) {
  const auto& c = GetParam();
  write_file(env.per_user_file(), c.content);
  NoSchedule none;
  blocking_method_cmd::NoBrowserSetup setup;
  const std::vector<std::string> errors = {
      enforcement_toggle::set_enforcement_enabled(env.app, none, true).error(),
      grace::set_extension_grace_seconds(env.app, 10).error(),
      blocking_method_cmd::set_blocking_method(env.app, setup, "chrome", "extension").error(),
  };
  for (const auto& e : errors) EXPECT_EQ(e.rfind(c.error, 0), 0u) << e;
  EXPECT_EQ(read_file(env.per_user_file()), c.content);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditUnusable,
    ::testing::Values(UnusableCase{"NotJson", "{\"settings\":", "read data: "},
                      UnusableCase{"RootIsAnArray", "[1,2,3]",
                                   "read data: the data file does not hold a JSON object"},
                      UnusableCase{"SettingsIsAString", R"({"settings":"x"})",
                                   "\"settings\" of the data file is not an object"},
                      UnusableCase{"SettingsIsNull", R"({"settings":null})",
                                   "\"settings\" of the data file is not an object"}),
    [](const auto& info) { return std::string(info.param.name); });

// The edits read with the file reader's nesting limit: a file nested past it is refused and kept
// byte for byte; one at the limit is edited and still loads.
class EditNesting : public ::testing::TestWithParam<int> {
 protected:
  DataEnv env;
};

TEST_P(EditNesting, EverySetterKeepsTheReadersLimit) {
  const int depth = GetParam();
  const std::string content = R"({"blocklists":[],"activeBlocks":[],"settings":{"deep":)" +
                              std::string(depth - 2, '[') + std::string(depth - 2, ']') + "}}";
  write_file(env.per_user_file(), content);
  NoSchedule none;
  blocking_method_cmd::NoBrowserSetup setup;
  auto status = [](const auto& r) -> Status {
    return r ? ok_status() : Status(make_error(r.error()));
  };
  const std::vector<Status> answers = {
      status(enforcement_toggle::set_enforcement_enabled(env.app, none, true)),
      status(grace::set_extension_grace_seconds(env.app, 10)),
      status(blocking_method_cmd::set_blocking_method(env.app, setup, "chrome", "extension")),
  };
  for (const auto& answer : answers) {
    if (depth > 127) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().rfind("read data: recursion limit exceeded at line 1 column ", 0),
                0u)
          << answer.error();
    } else {
      EXPECT_TRUE(answer) << answer.error();
    }
  }
  if (depth > 127) {
    EXPECT_EQ(read_file(env.per_user_file()), content);
  } else {
    auto loaded = data::load_data(env.app);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->settings.extra.at("extensionGraceSeconds"), 10);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, EditNesting, ::testing::Values(126, 127, 128));

TEST(Edit, UnreadableFileAndMissingHomeAreErrors) {
  DataEnv env;
  stdfs::create_directories(env.per_user_file());  // a folder where the file should be
  auto r = grace::set_extension_grace_seconds(env.app, 10);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("read data: ", 0), 0u) << r.error();
  EXPECT_TRUE(stdfs::is_directory(env.per_user_file()));

  NoAppDataDir none;
  auto no_home = grace::set_extension_grace_seconds(none, 10);
  ASSERT_FALSE(no_home);
  EXPECT_EQ(no_home.error(), "Failed to get app data dir");
  EXPECT_EQ(grace::get_extension_grace_seconds(none), 60u);
  EXPECT_FALSE(enforcement_toggle::get_enforcement_enabled(none));
  EXPECT_TRUE(blocking_method::read_map(none).empty());
}

// ---- blocking methods

class RecordingSetup final : public blocking_method_cmd::BrowserSetup {
 public:
  using Browser = blocking_method_cmd::ChromiumBrowser;
  Status install_native_host_for(Browser b) override { return note("host+", b, host_error); }
  Status install_chromium_hint(Browser b) override { return note("hint+", b, hint_error); }
  Status uninstall_native_host_for(Browser b) override { return note("host-", b, uninstall_error); }

  std::vector<std::string> calls;
  std::string host_error, hint_error, uninstall_error;

 private:
  Status note(const char* what, Browser b, const std::string& error) {
    const char* names[] = {"chrome", "brave", "edge"};
    calls.push_back(std::string(what) + names[static_cast<int>(b)]);
    return error.empty() ? ok_status() : Status(make_error(error));
  }
};

struct MethodCase {
  const char* name;
  std::string browser, method;
  std::vector<std::string> calls;
  std::string host_error, hint_error, uninstall_error;
  std::string answer_error;  // empty: success
  bool stored;
};
void PrintTo(const MethodCase& c, std::ostream* os) {
  *os << c.name;
}

class SetMethod : public ::testing::TestWithParam<MethodCase> {
 protected:
  DataEnv env;
};

TEST_P(SetMethod, StoresTheMethodThenSetsUpTheBrowser) {
  const auto& c = GetParam();
  write_file(env.per_user_file(), doc({{"blockingMethods", {{"edge", "extension"}}}}));
  RecordingSetup setup;
  setup.host_error = c.host_error;
  setup.hint_error = c.hint_error;
  setup.uninstall_error = c.uninstall_error;
  LogCapture log;

  auto r = blocking_method_cmd::set_blocking_method(env.app, setup, c.browser, c.method);
  EXPECT_EQ(setup.calls, c.calls);
  if (c.answer_error.empty()) {
    ASSERT_TRUE(r) << r.error();
    blocking_method::MethodMap expected = {{"edge", "extension"}};
    expected[c.browser] = c.method;
    EXPECT_EQ(*r, expected);
    EXPECT_TRUE(log.contains("blocking_method: " + c.browser + " -> " + c.method));
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.answer_error);
  }
  auto methods = blocking_method::read_map(env.app);
  EXPECT_EQ(methods.contains(c.browser) && methods[c.browser] == c.method, c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetMethod,
    ::testing::Values(
        MethodCase{"ChromeToExtension",
                   "chrome",
                   "extension",
                   {"host+chrome", "hint+chrome"},
                   "",
                   "",
                   "",
                   "",
                   true},
        MethodCase{
            "BraveToAutomation", "brave", "automation", {"host-brave"}, "", "", "", "", true},
        MethodCase{"EdgeReplaced", "edge", "automation", {"host-edge"}, "", "", "", "", true},
        MethodCase{"SafariToAutomation", "safari", "automation", {}, "", "", "", "", true},
        MethodCase{"HostInstallFails",
                   "chrome",
                   "extension",
                   {"host+chrome"},
                   "cannot resolve manifest dir",
                   "",
                   "",
                   "native-host install for chrome: cannot resolve manifest dir",
                   true},
        MethodCase{"HintFails",
                   "edge",
                   "extension",
                   {"host+edge", "hint+edge"},
                   "",
                   "cannot resolve external-extensions dir",
                   "",
                   "extension hint for edge: cannot resolve external-extensions dir",
                   true},
        MethodCase{"UninstallFails",
                   "brave",
                   "automation",
                   {"host-brave"},
                   "",
                   "",
                   "Permission denied",
                   "native-host uninstall for brave: Permission denied",
                   true},
        MethodCase{"FirefoxRefused",
                   "firefox",
                   "extension",
                   {},
                   "",
                   "",
                   "",
                   "unsupported browser for blocking method: firefox",
                   false},
        MethodCase{"KeysAreExact",
                   "Chrome",
                   "extension",
                   {},
                   "",
                   "",
                   "",
                   "unsupported browser for blocking method: Chrome",
                   false},
        MethodCase{"MethodIsExact",
                   "chrome",
                   "Extension",
                   {},
                   "",
                   "",
                   "",
                   "invalid blocking method: Extension",
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetMethodSafari, MirrorsOrRemovesAndNamesTheMirrorsFailure) {
  DataEnv env;
  write_file(env.per_user_file(), doc({{"themeMode", "dark"}}));
  blocking_method_cmd::NoBrowserSetup setup;
  ASSERT_TRUE(blocking_method_cmd::set_blocking_method(env.app, setup, "safari", "extension"));
  EXPECT_EQ(read_file(env.mirror()), read_file(env.per_user_file()));

  ASSERT_TRUE(blocking_method_cmd::set_blocking_method(env.app, setup, "safari", "automation"));
  EXPECT_FALSE(stdfs::exists(env.mirror()));

  // The container cannot be made: the method is stored all the same.
  stdfs::remove_all(env.home() / "Library" / "Group Containers");
  write_file(env.home() / "Library" / "Group Containers", "in the way");
  auto r = blocking_method_cmd::set_blocking_method(env.app, setup, "safari", "extension");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("App Group sync for Safari: ", 0), 0u) << r.error();
  EXPECT_EQ(blocking_method::read_map(env.app).at("safari"), "extension");
}

TEST(SetMethodInvalid, BlockingMethodsNotAnObjectIsAnError) {
  DataEnv env;
  write_file(env.per_user_file(), doc({{"blockingMethods", "chrome"}}));
  const std::string before = read_file(env.per_user_file());
  blocking_method_cmd::NoBrowserSetup setup;
  auto r = blocking_method_cmd::set_blocking_method(env.app, setup, "chrome", "extension");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "\"blockingMethods\" of the data file is not an object");
  EXPECT_EQ(read_file(env.per_user_file()), before);
}

}  // namespace
}  // namespace zorv::commands
