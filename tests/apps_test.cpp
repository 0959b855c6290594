// Installed applications: the listing of "/Applications" under a temporary root, and the picker's
// names through the dispatcher on the headless shell.
#include "commands/apps.h"

#include <gtest/gtest.h>

#include <chrono>

#include "lib/dispatcher.h"
#include "platform/paths.h"
#include "support/data_env.h"
#include "support/fake_bundle.h"
#include "support/headless_app.h"

namespace zorv::commands::apps {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::shell::Json;
using testing::write_file;

class InstalledApps : public ::testing::Test {
 protected:
  fs::path apps() const { return platform::SystemPaths::resolve("/Applications"); }
  static std::vector<std::string> names(const std::vector<InstalledApp>& list) {
    std::vector<std::string> out;
    for (const auto& app : list) {
      EXPECT_EQ(app.display_name, app.process_name);
      out.push_back(app.display_name);
    }
    return out;
  }

  testing::DataEnv env_;  // the temporary system root
};

TEST_F(InstalledApps, AMissingOrEmptyFolderListsNothing) {
  EXPECT_TRUE(list_installed_apps_macos().empty());
  fs::create_directories(apps());
  EXPECT_TRUE(list_installed_apps_macos().empty());
}

TEST_F(InstalledApps, TopLevelBundlesByExactExtensionWithoutInstallersSortedIgnoringCase) {
  testing::make_app_bundle(apps(), "Zoom", "Another Application");
  write_file(apps() / "notes.app", "a plain file");
  testing::make_app_bundle(apps(), "Disk Utility");
  testing::make_app_bundle(apps(), "Uninstall Foo");
  testing::make_app_bundle(apps(), "My Reinstaller");
  fs::create_directories(apps() / "Foo.APP");
  fs::create_directories(apps() / "Utilities" / "Terminal.app");
  fs::create_directories(apps() / ".app");
  testing::make_app_bundle(apps(), "Arc");
  testing::make_app_bundle(apps(), "Foo.Bar");
  testing::make_app_bundle(apps(), "\xC3\x89mail");
  fs::create_directories(apps() / "Bad\xFFName.app");
  fs::create_symlink(apps() / "gone", apps() / "Ghost.app");  // the kind is not looked at
  EXPECT_EQ(names(list_installed_apps_macos()),
            (std::vector<std::string>{"Arc", "Foo.Bar", "Ghost", "notes", "Zoom", "\xC3\x89mail"}));

  const Json one = Json(to_json(InstalledApp{"Arc", "Arc"}));
  EXPECT_EQ(one, (Json{{"display_name", "Arc"}, {"process_name", "Arc"}}));
}

TEST_F(InstalledApps, OfTwoNamesThatDifferInCaseTheFirstListedIsKept) {
  fs::create_directories(apps() / "Safari.app");
  fs::create_directories(apps() / "safari.app");
  std::string first;
  for (const auto& entry : fs::directory_iterator(apps())) {
    first = entry.path().stem().string();
    break;
  }
  EXPECT_EQ(names(list_installed_apps_macos()), std::vector<std::string>{first});
}

TEST(AppPicker, NamesAreTheStemsOfLocalPathsInTheDialogsOrder) {
  EXPECT_EQ(
      picked_names({"/Applications/Safari.app", "/Applications/Notes.app", "/Users/me/notes.txt",
                    "/Applications/Safari.app/", "/", "/Applications/Bad\xFF.app",
                    "file:///Applications/Zoom%20Beta.app", "file://localhost/tmp/Arc.app",
                    "https://example.com/Evil.app", "file://elsewhere/Remote.app",
                    "file:///x/%G1.app", "/Applications/archive.tar.gz"}),
      (std::vector<std::string>{"Safari", "Notes", "notes", "Safari", "/", "Bad\xEF\xBF\xBD",
                                "Zoom Beta", "Arc", "archive.tar"}));
  EXPECT_TRUE(picked_names({}).empty());
}

TEST(AppPicker, TheCommandOpensTheDialogForFilesAndFoldersAndAnswersItsNames) {
  testing::DataEnv env;
  testing::HeadlessApp h;
  h.open_window("main");
  h.app().set_command_handler(
      [&](platform::shell::Call& call) { return lib::all_commands(h.app(), call); });
  auto ask = [&] {
    auto future = h.backend().invoke("main", "open_app_picker");
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
    return future.get();
  };
  h.backend().answer_next_file_dialog({"/Applications/Safari.app", "/Applications/Notes.app"});
  auto picked = ask();
  ASSERT_TRUE(picked) << picked.error();
  EXPECT_EQ(picked.value(), (Json{"Safari", "Notes"}));
  EXPECT_EQ(ask().value(), Json::array());  // cancelled

  const auto dialogs = h.backend().file_dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].title, "Select Applications to Block");
  EXPECT_EQ(dialogs[0].default_path, platform::SystemPaths::resolve("/Applications").string());
  EXPECT_TRUE(dialogs[0].multiple);
  EXPECT_TRUE(dialogs[0].files_and_folders);
  EXPECT_TRUE(dialogs[0].parentless);
  EXPECT_FALSE(dialogs[0].directory);
  EXPECT_TRUE(dialogs[0].filters.empty());
}

}  // namespace
}  // namespace zorv::commands::apps
