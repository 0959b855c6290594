#include <gtest/gtest.h>
#include <plist/plist.h>

#include <atomic>
#include <cstring>
#include <functional>

#include "fakes/fake_process_table.h"
#include "platform/full_disk_access.h"
#include "profile_scan/profile_scan.h"
#include "safari_services/safari_services.h"
#include "support/deep_plist.h"
#include "support/profile_env.h"

// The tables below name only the fields that matter for each case.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zorv {
namespace {

namespace fs = std::filesystem;
namespace ps = profile_scan;
using testing::ProfileEnv;

const std::string kOwn = "viv.ezededivi.VuduveVadaradur (R4ZV8KD2QM)";
const std::string kSibling = "com.yarrowfell.calm-garden.calm-garden (R4ZV8KD2QM)";

struct Ext {
  std::string key;
  bool enabled = false;
  bool private_browsing = false;
  std::vector<std::string> granted;
  std::optional<std::vector<std::string>> revoked;
  bool removed = false;
  bool granted_as_array = false;
};

plist_t keys_dict(const std::vector<std::string>& keys) {
  plist_t d = plist_new_dict();
  for (const auto& k : keys) plist_dict_set_item(d, k.c_str(), plist_new_bool(1));
  return d;
}

void write_plist(const fs::path& path, const std::vector<Ext>& extensions, bool binary = true) {
  plist_t root = plist_new_dict();
  for (const auto& e : extensions) {
    plist_t d = plist_new_dict();
    plist_dict_set_item(d, "Enabled", plist_new_bool(e.enabled));
    plist_dict_set_item(d, "AllowInPrivateBrowsing", plist_new_bool(e.private_browsing));
    if (e.granted_as_array) {
      plist_t a = plist_new_array();
      for (const auto& k : e.granted) plist_array_append_item(a, plist_new_string(k.c_str()));
      plist_dict_set_item(d, "GrantedPermissionOrigins", a);
    } else if (!e.granted.empty()) {
      plist_dict_set_item(d, "GrantedPermissionOrigins", keys_dict(e.granted));
    }
    if (e.revoked) plist_dict_set_item(d, "RevokedPermissionOrigins", keys_dict(*e.revoked));
    if (e.removed) plist_dict_set_item(d, "RemovedDate", plist_new_date(1, 0));
    plist_dict_set_item(root, e.key.c_str(), d);
  }
  char* data = nullptr;
  uint32_t len = 0;
  binary ? plist_to_bin(root, &data, &len) : plist_to_xml(root, &data, &len);
  fs::create_directories(path.parent_path());
  testing::write_file(path, std::string(data, len));
  binary ? plist_to_bin_free(data) : plist_to_xml_free(data);
  plist_free(root);
}

// The scripted bridge and how often it was asked.
std::atomic<int> g_bridge_calls{0};
bool g_bridge_enabled = false;
std::int32_t bridge_state(const char*, char* reply, std::size_t size) {
  ++g_bridge_calls;
  const std::string text = g_bridge_enabled ? R"({"enabled":true})" : R"({"error":"no"})";
  std::memcpy(reply, text.data(), std::min(size, text.size()));
  return g_bridge_enabled ? 0 : 1;
}
std::int32_t bridge_open(const char*) {
  return 1;
}
constexpr safari_services::BridgeFunctions kBridge{bridge_state, bridge_open};

class SafariTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bridge_calls = 0;
    g_bridge_enabled = false;
    safari_services::set_bridge_for_tests(&kBridge);
    ps::set_executable_path_for_tests(env_.root() /
                                      "Applications/Zorv Block.app/Contents/MacOS/Zorv Block");
  }
  void TearDown() override {
    platform::full_disk_access::set_granted_for_tests(true);
    safari_services::set_bridge_for_tests(nullptr);
    ps::set_executable_path_for_tests(std::nullopt);
  }
  fs::path default_list() const { return env_.safari_data() / "WebExtensions/Extensions.plist"; }
  fs::path profile_list(const std::string& folder) const {
    return env_.safari_data() / "Profiles" / folder / "WebExtensions/Extensions.plist";
  }
  fs::path marker() const { return env_.data.per_user_dir() / "safari-fda-onboarded.v1"; }
  void set_marker(const std::string& text) { testing::write_file(marker(), text); }
  void appex_in_app() {
    fs::create_directories(
        env_.root() / "Applications/Zorv Block.app/Contents/PlugIns/Zorv Focus Extension.appex");
  }

  ProfileEnv env_;
  testing::FakeProcessTable processes_;
  testing::LogCapture log_;
};

TEST_F(SafariTest, WithoutAccessNothingIsRead) {
  processes_.add("Safari");
  write_plist(default_list(), {{kOwn, true, true, {"*://*/*"}}});
  platform::full_disk_access::set_granted_for_tests(false);
  auto status = ps::scan_safari();
  EXPECT_EQ(
      ps::to_json(status).dump(),
      R"j({"present":true,"installed":true,"profiles":[{"name":"(Default Safari profile)","isDefault":true,)j"
      R"("installed":false,"enabled":false,"privateBrowsing":false,"websiteAccessAll":false,)"
      R"("note":"Full Disk Access required"}],"error":"Full Disk Access required",)"
      R"("needsFdaAccess":true,"nativeHostReady":false})");
  EXPECT_FALSE(log_.contains("about to read (Safari WebExtensions plist)"));
  EXPECT_TRUE(log_.contains("tcc-probe: scan_safari skipping plist (Safari FDA not effective)"));
  EXPECT_TRUE(log_.contains("exited (running=true, has_fda=false, duplicate=None)"));
  EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(SafariTest, AGrantedMarkerIsRevokedWhenAReadIsRefused) {
  set_marker("granted");
  write_plist(default_list(), {{kOwn, true, true, {"*://*/*"}}, {kSibling, true}});
  appex_in_app();
  platform::full_disk_access::set_granted_for_tests(false);
  auto status = ps::scan_safari();
  EXPECT_EQ(testing::read_file(marker()), "revoked");
  ASSERT_EQ(status.profiles.size(), 1u);
  EXPECT_EQ(status.profiles[0].note, "Full Disk Access required");
  EXPECT_EQ(status.error, "Full Disk Access required");
  EXPECT_TRUE(status.needsFdaAccess);
  EXPECT_FALSE(status.duplicateExtensions);
  EXPECT_FALSE(log_.contains("Safari duplicate scan"));
  EXPECT_TRUE(log_.contains("safari-fda: extension plist PermissionDenied — marking FDA revoked"));
}

TEST_F(SafariTest, ARevokedMarkerStillNeedsAccessThoughListsRead) {
  set_marker("revoked");
  write_plist(default_list(), {{kOwn, true, true, {"<all_urls>"}}});
  write_plist(profile_list("Work"), {{kSibling, true, false}}, false);
  fs::create_directories(env_.safari_data() / "Profiles/Empty/WebExtensions");
  auto status = ps::scan_safari();
  ASSERT_EQ(status.profiles.size(), 2u);
  EXPECT_EQ(
      ps::to_json(status.profiles[0]).dump(),
      R"j({"name":"(Default Safari profile)","isDefault":true,"installed":true,"enabled":true,)j"
      R"("privateBrowsing":true,"websiteAccessAll":true})");
  EXPECT_EQ(ps::to_json(status.profiles[1]).dump(),
            R"({"name":"Safari profile Work","isDefault":false,"installed":true,"enabled":true,)"
            R"("privateBrowsing":false,"websiteAccessAll":false})");
  EXPECT_FALSE(status.error);
  EXPECT_TRUE(status.needsFdaAccess);
  EXPECT_EQ(testing::read_file(marker()), "revoked");
}

TEST_F(SafariTest, MissingAndUnreadableListsBecomeNotes) {
  // No default list (the marker spares the probe); a profile with one; then a profiles "folder"
  // that is a file and cannot be listed.
  set_marker("granted");
  write_plist(profile_list("Home"), {{kOwn, false}});
  auto status = ps::scan_safari();
  ASSERT_EQ(status.profiles.size(), 2u);
  EXPECT_EQ(status.profiles[0].note, "Safari extension settings plist not found");
  EXPECT_EQ(status.error, "Safari extension settings plist not found");
  EXPECT_EQ(status.profiles[1].name, "Safari profile Home");
  EXPECT_TRUE(status.profiles[1].installed);
  EXPECT_FALSE(status.needsFdaAccess);

  fs::remove_all(env_.safari_data() / "Profiles");
  testing::write_file(env_.safari_data() / "Profiles", "");
  write_plist(default_list(), {{kOwn, true}});
  status = ps::scan_safari();
  ASSERT_EQ(status.profiles.size(), 2u);
  EXPECT_FALSE(status.profiles[0].note);
  EXPECT_EQ(status.profiles[1].name, "Safari profiles");
  ASSERT_TRUE(status.profiles[1].note);
  EXPECT_TRUE(status.profiles[1].note->starts_with("Could not read Safari extension settings: "))
      << *status.profiles[1].note;
  EXPECT_EQ(status.error, status.profiles[1].note);
}

struct ListCase {
  const char* title;
  std::function<void(const fs::path&)> write;
  // found, enabled, private, all websites; or the note
  std::variant<ps::SafariPlistState, std::string> expected;
  friend void PrintTo(const ListCase& c, std::ostream* os) { *os << c.title; }
};

class SafariListCases : public ::testing::TestWithParam<ListCase> {};

TEST_P(SafariListCases, ReadsOneList) {
  ProfileEnv env;
  const fs::path path = env.safari_data() / "WebExtensions/Extensions.plist";
  GetParam().write(path);
  auto got = ps::scan_safari_extensions_plist_at(path);
  if (auto* note = std::get_if<std::string>(&GetParam().expected)) {
    ASSERT_TRUE(std::holds_alternative<ps::SafariPlistScanError>(got));
    EXPECT_EQ(std::get<ps::SafariPlistScanError>(got).note(), *note);
    return;
  }
  ASSERT_TRUE(std::holds_alternative<ps::SafariPlistState>(got))
      << std::get<ps::SafariPlistScanError>(got).note();
  const auto& want = std::get<ps::SafariPlistState>(GetParam().expected);
  const auto& state = std::get<ps::SafariPlistState>(got);
  EXPECT_EQ(
      std::make_tuple(state.found, state.enabled, state.private_browsing, state.website_access_all),
      std::make_tuple(want.found, want.enabled, want.private_browsing, want.website_access_all));
}

void fixture(const fs::path& to, const char* name) {
  fs::create_directories(to.parent_path());
  fs::copy_file(fs::path(ZORV_FIXTURES_DIR) / "profiles" / name, to);
}

const ListCase kListCases[] = {
    {"a removed own entry is not found",
     [](const fs::path& p) {
       write_plist(p, {{kOwn, true, true, {}, {}, true}});
     },
     ps::SafariPlistState{}},
    {"own disabled, sibling enabled",
     [](const fs::path& p) {
       write_plist(p, {{kOwn, false, true}, {kSibling, true}});
     },
     ps::SafariPlistState{true, true, false, false}},
    {"granted <all_urls> with revoked *://*/*",
     [](const fs::path& p) {
       write_plist(p, {{kOwn, true, false, {"<all_urls>"}, std::vector<std::string>{"*://*/*"}}});
     },
     ps::SafariPlistState{true, true, false, false}},
    {"granted *://*/* without a revoked dictionary",
     [](const fs::path& p) {
       write_plist(p, {{kOwn, true, false, {"*://*/*"}}}, false);
     },
     ps::SafariPlistState{true, true, false, true}},
    {"granted origins as an array count as absent",
     [](const fs::path& p) {
       write_plist(p, {{kOwn, true, false, {"*://*/*"}, {}, false, true}});
     },
     ps::SafariPlistState{true, true, false, false}},
    {"another team or letter case does not match",
     [](const fs::path& p) {
       write_plist(p, {{"viv.ezededivi.VuduveVadaradur (ABCDEFGHIJ)", true},
                       {"viv.ezededivi.vuduvevadaradur (R4ZV8KD2QM)", true}});
     },
     ps::SafariPlistState{}},
    {"a root that is an array",
     [](const fs::path& p) {
       plist_t a = plist_new_array();
       char* data = nullptr;
       uint32_t len = 0;
       plist_to_bin(a, &data, &len);
       testing::write_file(p, std::string(data, len));
       plist_to_bin_free(data);
       plist_free(a);
     },
     std::string("Could not read Safari extension settings: root is not a dictionary")},
    {"five bytes are no property list",
     [](const fs::path& p) { fixture(p, "malformed/five-bytes.plist"); },
     std::string("Could not read Safari extension settings: not a property list (XML or binary)")},
    {"a binary list of a hundred thousand nested arrays",
     [](const fs::path& p) {
       testing::write_file(p, testing::deep_binary_plist(testing::kDeepBinaryLevels));
     },
     std::string("Could not read Safari extension settings: nested more than 512 levels deep")},
    {"an XML list nested two hundred thousand deep",
     [](const fs::path& p) {
       testing::write_file(p, testing::deep_xml_plist(testing::kDeepXmlLevels));
     },
     std::string("Could not read Safari extension settings: nested more than 512 levels deep")},
    {"a folder where the list belongs", [](const fs::path& p) { fs::create_directories(p); },
     std::string("Could not read Safari extension settings: Is a directory (os error 21)")},
    {"missing", [](const fs::path&) {}, std::string("Safari extension settings plist not found")},
    {"as Safari writes it, binary",
     [](const fs::path& p) { fixture(p, "safari/Extensions-binary.plist"); },
     ps::SafariPlistState{true, true, true, true}},
    {"as Safari writes it, XML",
     [](const fs::path& p) { fixture(p, "safari/Extensions-xml.plist"); },
     ps::SafariPlistState{true, true, true, true}},
};

INSTANTIATE_TEST_SUITE_P(Safari, SafariListCases, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(SafariListErrors, KindsAndNotes) {
  EXPECT_EQ(ps::safari_plist_io_error(ENOENT).note(), "Safari extension settings plist not found");
  EXPECT_EQ(ps::safari_plist_io_error(EPERM).note(), "Full Disk Access required");
  EXPECT_EQ(ps::safari_plist_io_error(EACCES).note(), "Full Disk Access required");
  EXPECT_EQ(ps::safari_plist_io_error(EIO).kind(), ps::SafariPlistScanError::Kind::Other);
}

struct DuplicateCase {
  const char* title;
  bool appex;
  std::vector<Ext> list;
  bool bridge_enabled;
  bool detected;
  int bridge_calls;
  friend void PrintTo(const DuplicateCase& c, std::ostream* os) { *os << c.title; }
};

class SafariDuplicates : public SafariTest, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(SafariDuplicates, FindsTheSiblingBesideOurs) {
  const auto& c = GetParam();
  if (c.appex) appex_in_app();
  g_bridge_enabled = c.bridge_enabled;
  write_plist(default_list(), c.list);
  auto status = ps::scan_safari();
  EXPECT_EQ(status.duplicateExtensions.has_value(), c.detected);
  EXPECT_EQ(g_bridge_calls, c.bridge_calls);
  EXPECT_TRUE(log_.contains(c.detected
                                ? "duplicate=Some(SafariDuplicateExtensions { detected: true }))"
                                : "duplicate=None)"));
  EXPECT_TRUE(
      log_.contains("tcc-probe: about to read (Safari duplicate scan) " + default_list().string()));
}

INSTANTIATE_TEST_SUITE_P(
    Safari, SafariDuplicates,
    ::testing::Values(
        DuplicateCase{"ours only in the app, the bridge says enabled",
                      true,
                      {{kSibling, true}},
                      true,
                      true,
                      1},
        DuplicateCase{
            "ours only in the app, the bridge fails", true, {{kSibling, true}}, false, false, 1},
        DuplicateCase{"ours enabled in a list: no bridge",
                      false,
                      {{kOwn, true}, {kSibling, true}},
                      true,
                      true,
                      0},
        DuplicateCase{"ours present but disabled: the bridge decides",
                      false,
                      {{kOwn, false}, {kSibling, true}},
                      true,
                      true,
                      1},
        DuplicateCase{"the sibling disabled everywhere",
                      true,
                      {{kOwn, true}, {kSibling, false}},
                      true,
                      false,
                      0},
        DuplicateCase{"ours nowhere", false, {{kSibling, true}}, true, false, 0}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace zorv
