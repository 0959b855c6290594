// A full browser-profile scan over many large Chromium profiles, a few Firefox profiles and
// Safari lists: milliseconds per scan and peak resident memory after the scans of each size.
#include "profile_scan/profile_scan.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <plist/plist.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "native_host_install/native_host_install.h"
#include "platform/paths.h"
#include "platform/process_table.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// About 1 MB: hundreds of extension entries, ours among them, and bulky other members.
std::string preferences(int profile, const std::vector<std::string>& ids) {
  std::string settings;
  for (int e = 0; e < 400; ++e) {
    std::string id(32, 'a');
    for (int k = 0; k < 6; ++k) id[k] = static_cast<char>('a' + (e >> (k * 2) & 15));
    settings += fmt::format(
        R"("{}":{{"account_extension_type":0,"active_permissions":{{"api":["storage","tabs","alarms"],)"
        R"("explicit_host":["https://*.example{}.com/*"],"manifest_permissions":[],"scriptable_host":[]}},)"
        R"("creation_flags":38,"disable_reasons":[],"first_install_time":"13391817614151840",)"
        R"("from_webstore":true,"location":1,"path":"{}/1.0.{}_0","preferences":{{}},)"
        R"("manifest":{{"name":"Extension {}","version":"1.0.{}","description":"{}"}}}},)",
        id, e, id, e, e, e, std::string(1500, 'd'));
  }
  settings += fmt::format(R"("{}":{{"path":"/ext","state":1,"incognito":{}}})", ids.front(),
                          profile % 2 ? "true" : "false");
  std::string bulky;
  for (int i = 0; i < 200; ++i)
    bulky += fmt::format(R"({}"k{}":[{}, "{}", {{"n":{}.5}}])", i ? "," : "", i, i,
                         std::string(800, 'x'), i);
  return R"({"browser":{"window_placement":{"top":10}},"extensions":{"settings":{)" + settings +
         R"(}},"profile":{"name":"P"},"bulky":{)" + bulky + "}}";
}

std::string safari_list() {
  plist_t root = plist_new_dict();
  plist_t own = plist_new_dict();
  plist_dict_set_item(own, "Enabled", plist_new_bool(1));
  plist_dict_set_item(root, "viv.ezededivi.VuduveVadaradur (R4ZV8KD2QM)", own);
  char* data = nullptr;
  uint32_t len = 0;
  plist_to_bin(root, &data, &len);
  std::string out(data, len);
  plist_to_bin_free(data);
  plist_free(root);
  return out;
}

struct Home {
  fs::path base;
  explicit Home(int chromium_profiles) {
    std::string tmpl = (fs::temp_directory_path() / "zorv-bench-XXXXXX").string();
    base = mkdtemp(tmpl.data());
    const fs::path home = base / "home", root = base / "root";
    ::setenv("HOME", home.c_str(), 1);
    zorv::platform::SystemPaths::set_root_for_tests(root);
    zorv::platform::process_table::set_scope_for_tests(root);
    for (auto app : {"Google Chrome.app", "Firefox.app"})
      fs::create_directories(root / "Applications" / app);
    write(home / "Library/Application Support/com.rarazivid/zorv-block-data.json",
          R"({"settings":{"eulaAcceptedRevision":1}})");
    const auto ids = zorv::native_host_install::chromium_extension_ids();
    const fs::path chrome = home / "Library/Application Support/Google/Chrome";
    std::string cache;
    for (int p = 0; p < chromium_profiles; ++p) {
      const std::string name = p ? fmt::format("Profile {}", p) : "Default";
      cache += fmt::format(R"({}"{}":{{"name":"Person {}"}})", p ? "," : "", name, p);
      write(chrome / name / "Preferences", preferences(p, ids));
      write(chrome / name / "Secure Preferences",
            R"({"extensions":{"settings":{}},"protection":{"macs":{}}})");
    }
    write(chrome / "Local State",
          R"({"profile":{"info_cache":{)" + cache + R"(},"last_used":"Default"}})");
    const fs::path firefox = home / "Library/Application Support/Firefox";
    std::string ini;
    for (int p = 0; p < 10; ++p) {
      ini += fmt::format("[Profile{}]\nPath=Profiles/p{}.default\n", p, p);
      std::string addons = R"({"addons":[)";
      for (int a = 0; a < 40; ++a)
        addons += fmt::format(
            R"({{"id":"addon{}@example.com","active":true,"visible":true,"description":"{}"}},)", a,
            std::string(2000, 'f'));
      addons += R"({"id":"calm-garden@yarrowfell.com","active":true}]})";
      write(firefox / fmt::format("Profiles/p{}.default/extensions.json", p), addons);
      write(
          firefox / fmt::format("Profiles/p{}.default/extension-preferences.json", p),
          R"({"calm-garden@yarrowfell.com":{"permissions":["internal:privateBrowsingAllowed"]}})");
    }
    write(firefox / "profiles.ini", ini + "[Install1]\nDefault=Profiles/p0.default\n");
    const fs::path safari = home / "Library/Containers/com.apple.Safari/Data/Library/Safari";
    write(safari / "WebExtensions/Extensions.plist", safari_list());
    for (int p = 0; p < 4; ++p)
      write(safari / fmt::format("Profiles/S{}/WebExtensions/Extensions.plist", p), safari_list());
  }
  ~Home() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
};

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_FullScan(benchmark::State& state) {
  Home home(static_cast<int>(state.range(0)));
  std::size_t profiles = 0;
  for (auto _ : state) {
    auto result = zorv::profile_scan::scan();
    profiles = result.chrome.profiles.size() + result.firefox.profiles.size() +
               result.safari.profiles.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["profiles"] = static_cast<double>(profiles);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
// The smaller home first: the peak after it is the baseline the larger one is compared with.
BENCHMARK(BM_FullScan)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
