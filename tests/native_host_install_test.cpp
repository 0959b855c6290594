#include "native_host_install/native_host_install.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/data_env.h"
#include "support/fs.h"

namespace zorv::native_host_install {
namespace {

namespace fs = std::filesystem;
using testing::DataEnv;
using testing::LogCapture;
using testing::read_file;
using testing::write_file;

constexpr const char* kExe = "/opt/Zorv Block/é/zorv-block";

class NativeHostInstall : public ::testing::Test {
 protected:
  NativeHostInstall() {
    set_exe_path_source_for_tests([] { return Result<std::string>(std::string(kExe)); });
  }
  ~NativeHostInstall() override {
    set_exe_path_source_for_tests(nullptr);
    files::set_write_interrupt_for_tests(nullptr);
  }

  fs::path manifest(BrowserTarget target) const { return *manifest_path(target); }
  void write_data(const std::string& methods) const {
    write_file(env.per_user_file(), R"({"settings":{"blockingMethods":)" + methods + "}}");
  }
  // Lines of this module only: the data layer logs on its own.
  static std::vector<std::string> own_lines(const LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& line : log.lines())
      if (line.find("[zorv_block_lib::native_host_install]") != std::string::npos)
        out.push_back(line);
    return out;
  }

  DataEnv env;
};

constexpr const char* kChromiumManifest = R"({
  "allowed_origins": [
    "chrome-extension://hoblhpgmnfedjdkcbiopmfgeaiganjlk/",
    "chrome-extension://kpegnkndbeadnhdjhdpdgccpggejpmcp/"
  ],
  "description": "Zorv Block native messaging host",
  "name": "com.yarrowfell.calmgarden",
  "path": "/opt/Zorv Block/é/zorv-block",
  "type": "stdio"
})";

constexpr const char* kFirefoxManifest = R"({
  "allowed_extensions": [
    "calm-garden@yarrowfell.com"
  ],
  "description": "Zorv Block native messaging host",
  "name": "com.yarrowfell.calmgarden",
  "path": "/opt/Zorv Block/é/zorv-block",
  "type": "stdio"
})";

TEST_F(NativeHostInstall, WritesTheExactManifestOfEachBrowserAtItsPlace) {
  const struct {
    BrowserTarget target;
    const char* folder;
    const char* text;
  } cases[] = {
      {BrowserTarget::Chrome, "Library/Application Support/Google/Chrome/NativeMessagingHosts",
       kChromiumManifest},
      {BrowserTarget::Brave,
       "Library/Application Support/BraveSoftware/Brave-Browser/NativeMessagingHosts",
       kChromiumManifest},
      {BrowserTarget::Edge, "Library/Application Support/Microsoft Edge/NativeMessagingHosts",
       kChromiumManifest},
      {BrowserTarget::Firefox, "Library/Application Support/Mozilla/NativeMessagingHosts",
       kFirefoxManifest},
  };
  for (const auto& c : cases) {
    LogCapture log;
    ASSERT_TRUE(install_one(c.target, kExe)) << target_name(c.target);
    const fs::path file = env.home() / c.folder / "com.yarrowfell.calmgarden.json";
    EXPECT_EQ(read_file(file), c.text) << target_name(c.target);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1)
        << "a temporary file was left beside the manifest";
    const std::string browser = " [browser=" + std::string(target_name(c.target)) + "]";
    EXPECT_TRUE(log.contains("tcc-probe: about to create_dir_all (cross-app) " +
                             file.parent_path().string() + browser));
    EXPECT_TRUE(log.contains("tcc-probe: about to write (cross-app) " + file.string() + browser));
  }
}

TEST(ChromiumExtensionIds, SortedWithoutDuplicates) {
  using Ids = std::vector<std::string>;
  EXPECT_EQ(chromium_extension_ids_of("pppp", "aaaa"), (Ids{"aaaa", "pppp"}));
  EXPECT_EQ(chromium_extension_ids_of("aaaa", "pppp"), (Ids{"aaaa", "pppp"}));
  EXPECT_EQ(chromium_extension_ids_of("kkkk", "kkkk"), (Ids{"kkkk"}));
  EXPECT_EQ(chromium_extension_ids(),
            (Ids{"hoblhpgmnfedjdkcbiopmfgeaiganjlk", "kpegnkndbeadnhdjhdpdgccpggejpmcp"}));
}

TEST_F(NativeHostInstall, OnlyAReadablePathEqualToTheExecutableCountsAsCurrent) {
  const std::string exe = kExe;
  const struct {
    const char* name;
    std::optional<std::string> text;
    bool stale;
  } cases[] = {
      {"missing", std::nullopt, true},
      {"empty", "", true},
      {"not JSON", "{\"path\":", true},
      {"array", "[\"" + exe + "\"]", true},
      {"numeric path", R"({"path":5})", true},
      {"no path", R"({"name":"com.yarrowfell.calmgarden"})", true},
      {"other path", R"({"path":"/usr/bin/zorv-block"})", true},
      {"invalid UTF-8", "{\"path\":\"\xff\"}", true},
      {"same path, other identifiers",
       R"({"allowed_origins":["chrome-extension://other/"],"path":")" + exe + "\"}", false},
      {"as written", kChromiumManifest, false},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove(manifest(BrowserTarget::Edge), ec);
    if (c.text) write_file(manifest(BrowserTarget::Edge), *c.text);
    EXPECT_EQ(manifest_needs_update(BrowserTarget::Edge, exe), c.stale) << c.name;
  }
}

TEST_F(NativeHostInstall, ChromiumSyncWritesOnlyExtensionBrowsersAndOnlyWhenStale) {
  write_data(R"({"chrome":"extension","brave":"automation","safari":"extension"})");
  {
    LogCapture log;
    ASSERT_TRUE(sync_extension_mode_native_hosts(env.per_user_file(), false));
    EXPECT_TRUE(log.contains("[INFO] native-host sync: writing manifest for chrome"));
  }
  EXPECT_EQ(read_file(manifest(BrowserTarget::Chrome)), kChromiumManifest);
  EXPECT_FALSE(fs::exists(manifest(BrowserTarget::Brave)));
  EXPECT_FALSE(fs::exists(manifest(BrowserTarget::Edge)));

  // Current by its path, although its identifiers differ: left alone unless forced.
  const std::string other = R"({"allowed_origins":[],"path":"/opt/Zorv Block/é/zorv-block"})";
  write_file(manifest(BrowserTarget::Chrome), other);
  {
    LogCapture log;
    ASSERT_TRUE(sync_extension_mode_native_hosts(env.per_user_file(), false));
    EXPECT_TRUE(
        log.contains("[DEBUG] native-host sync: chrome manifest already current, skipping"));
  }
  EXPECT_EQ(read_file(manifest(BrowserTarget::Chrome)), other);
  ASSERT_TRUE(sync_extension_mode_native_hosts(env.per_user_file(), true));
  EXPECT_EQ(read_file(manifest(BrowserTarget::Chrome)), kChromiumManifest);

  write_file(manifest(BrowserTarget::Chrome), other);
  ASSERT_TRUE(install_native_host_for(BrowserTarget::Chrome));
  EXPECT_EQ(read_file(manifest(BrowserTarget::Chrome)), kChromiumManifest);

  // Switched away by hand: the sync never removes a manifest.
  write_data(R"({"chrome":"automation"})");
  ASSERT_TRUE(sync_extension_mode_native_hosts(env.per_user_file(), false));
  EXPECT_TRUE(fs::exists(manifest(BrowserTarget::Chrome)));
}

TEST_F(NativeHostInstall,
       ChromiumSyncWithoutExtensionBrowsersDoesNothingButStillNeedsTheExecutable) {
  write_data(R"({"chrome":"automation"})");
  {
    LogCapture log;
    ASSERT_TRUE(sync_extension_mode_native_hosts(env.per_user_file(), false));
    EXPECT_TRUE(own_lines(log).empty()) << own_lines(log).front();
  }
  EXPECT_FALSE(fs::exists(env.home() / "Library/Application Support/Google"));

  for (auto source :
       std::vector<ExePathSource>{[] { return Result<std::string>(make_error("No such file")); },
                                  [] { return Result<std::string>(std::string("/opt/\xff/x")); }}) {
    set_exe_path_source_for_tests(source);
    auto synced = sync_extension_mode_native_hosts(env.per_user_file(), false);
    ASSERT_FALSE(synced);
    EXPECT_EQ(synced.error(), "cannot resolve current exe");
    EXPECT_FALSE(current_binary_path());
  }
}

TEST_F(NativeHostInstall, InstallForTheRunningExecutableNamesWhyItHasNoPath) {
  set_exe_path_source_for_tests(
      [] { return Result<std::string>(std::string("/opt/\xff/zorv-block")); });
  auto written = install_native_host_for(BrowserTarget::Brave);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "non-utf8 exe path");

  set_exe_path_source_for_tests(
      [] { return Result<std::string>(make_error("Permission denied")); });
  written = install_native_host_for(BrowserTarget::Brave);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Permission denied");
  EXPECT_FALSE(fs::exists(manifest(BrowserTarget::Brave)));

  // The real lookup: this test program.
  set_exe_path_source_for_tests(nullptr);
  EXPECT_EQ(current_binary_path(), fs::read_symlink("/proc/self/exe").string());
}

TEST_F(NativeHostInstall, OneBrowserThatCannotBeWrittenIsLoggedAndTheOthersAreStillSynced) {
  write_data(R"({"chrome":"extension","brave":"extension","edge":"extension"})");
  write_file(env.home() / "Library/Application Support/Google/Chrome/NativeMessagingHosts",
             "in the way");
  LogCapture log;
  ASSERT_TRUE(sync_extension_mode_native_hosts(env.per_user_file(), false));
  EXPECT_TRUE(log.contains("[WARN] native-host sync for chrome failed: ")) << log.lines().back();
  EXPECT_EQ(read_file(manifest(BrowserTarget::Brave)), kChromiumManifest);
  EXPECT_EQ(read_file(manifest(BrowserTarget::Edge)), kChromiumManifest);
}

TEST_F(NativeHostInstall, AWriteCutMidwayLeavesTheOldManifestAndALinkIsReplacedNotFollowed) {
  const fs::path file = manifest(BrowserTarget::Firefox);
  write_file(file, "old bytes");
  files::set_write_interrupt_for_tests(
      [](const fs::path&) -> Status { return make_error("No space left on device"); });
  auto written = install_one(BrowserTarget::Firefox, kExe);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "No space left on device");
  EXPECT_EQ(read_file(file), "old bytes");
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
  files::set_write_interrupt_for_tests(nullptr);

  const fs::path elsewhere = env.home() / "elsewhere.json";
  write_file(elsewhere, "not yours");
  fs::remove(file);
  fs::create_symlink(elsewhere, file);
  ASSERT_TRUE(install_one(BrowserTarget::Firefox, kExe));
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(read_file(file), kFirefoxManifest);
  EXPECT_EQ(read_file(elsewhere), "not yours");
}

TEST_F(NativeHostInstall, RemovingAManifestTakesItsFolderOnlyWhenEmpty) {
  const fs::path folder = manifest(BrowserTarget::Edge).parent_path();
  ASSERT_TRUE(install_one(BrowserTarget::Edge, kExe));
  ASSERT_TRUE(uninstall_one(BrowserTarget::Edge));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(folder.parent_path())) << "the browser's own folder goes too";

  // Missing manifest, empty folder: still succeeds and tidies the folder.
  fs::create_directories(folder);
  ASSERT_TRUE(uninstall_one(BrowserTarget::Edge));
  EXPECT_FALSE(fs::exists(folder));

  ASSERT_TRUE(install_one(BrowserTarget::Edge, kExe));
  write_file(folder / "org.example.other.json", "{}");
  ASSERT_TRUE(uninstall_one(BrowserTarget::Edge));
  EXPECT_FALSE(fs::exists(manifest(BrowserTarget::Edge)));
  EXPECT_EQ(read_file(folder / "org.example.other.json"), "{}");

  // A manifest that cannot be removed (a folder with content in its place) is the answer.
  fs::create_directories(manifest(BrowserTarget::Edge) / "x");
  EXPECT_FALSE(uninstall_one(BrowserTarget::Edge));
}

TEST_F(NativeHostInstall, UninstallRemovesFirefoxsManifestAndTheOldMarkerButNoChromiumManifest) {
  {
    LogCapture log;
    ASSERT_TRUE(uninstall());
    EXPECT_TRUE(own_lines(log).empty());
  }
  for (auto target :
       {BrowserTarget::Chrome, BrowserTarget::Brave, BrowserTarget::Edge, BrowserTarget::Firefox})
    ASSERT_TRUE(install_one(target, kExe));
  write_file(env.per_user_dir() / "native-host-install.v1", "");
  ASSERT_TRUE(uninstall());
  EXPECT_FALSE(fs::exists(manifest(BrowserTarget::Firefox).parent_path()));
  EXPECT_FALSE(fs::exists(env.per_user_dir() / "native-host-install.v1"));
  EXPECT_TRUE(fs::is_directory(env.per_user_dir()));
  for (auto target : {BrowserTarget::Chrome, BrowserTarget::Brave, BrowserTarget::Edge})
    EXPECT_EQ(read_file(manifest(target)), kChromiumManifest) << target_name(target);

  fs::create_directories(manifest(BrowserTarget::Firefox) / "x");
  LogCapture log;
  ASSERT_TRUE(uninstall());
  EXPECT_TRUE(log.contains("[WARN] native-host uninstall for Firefox failed: "));
}

TEST_F(NativeHostInstall, FirefoxSyncNeedsFirefoxAndRewritesOnlyWhenStaleUnlessForced) {
  ASSERT_TRUE(sync_firefox_native_host(true));
  ASSERT_TRUE(ensure_firefox_native_host());
  EXPECT_FALSE(fs::exists(manifest(BrowserTarget::Firefox)));

  fs::create_directories(env.home() / "Applications/Firefox.app");
  {
    LogCapture log;
    ASSERT_TRUE(sync_firefox_native_host(false));
    EXPECT_TRUE(log.contains("[INFO] native-host sync: writing manifest for firefox"));
  }
  EXPECT_EQ(read_file(manifest(BrowserTarget::Firefox)), kFirefoxManifest);

  const std::string other = R"({"path":"/opt/Zorv Block/é/zorv-block"})";
  write_file(manifest(BrowserTarget::Firefox), other);
  {
    LogCapture log;
    ASSERT_TRUE(sync_firefox_native_host(false));
    EXPECT_TRUE(
        log.contains("[DEBUG] native-host sync: firefox manifest already current, skipping"));
  }
  EXPECT_EQ(read_file(manifest(BrowserTarget::Firefox)), other);
  ASSERT_TRUE(ensure_firefox_native_host());
  EXPECT_EQ(read_file(manifest(BrowserTarget::Firefox)), kFirefoxManifest);

  set_exe_path_source_for_tests([] { return Result<std::string>(make_error("gone")); });
  auto synced = sync_firefox_native_host(false);
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error(), "cannot resolve current exe");
}

TEST_F(NativeHostInstall, TheInstallCommandForcesBothSyncsAndStopsAtTheFirstFailure) {
  write_data(R"({"brave":"extension"})");
  fs::create_directories(env.home() / "Applications/Firefox.app");
  write_file(manifest(BrowserTarget::Brave), R"({"path":"/opt/Zorv Block/é/zorv-block"})");
  ASSERT_TRUE(install_native_host(env.app));
  EXPECT_EQ(read_file(manifest(BrowserTarget::Brave)), kChromiumManifest);
  EXPECT_EQ(read_file(manifest(BrowserTarget::Firefox)), kFirefoxManifest);

  set_exe_path_source_for_tests([] { return Result<std::string>(make_error("gone")); });
  auto installed = install_native_host(env.app);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "cannot resolve current exe");
}

}  // namespace
}  // namespace zorv::native_host_install
