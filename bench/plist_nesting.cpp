// The nesting check in front of every property-list parse, against the parse itself, on a
// Safari extensions list of real size (forty extensions, each with its granted origins), binary
// and XML.
#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <string>

#include "support/plist.h"

namespace {

std::string safari_list(bool binary) {
  plist_t root = plist_new_dict();
  for (int e = 0; e < 40; ++e) {
    plist_t entry = plist_new_dict();
    plist_dict_set_item(entry, "Enabled", plist_new_bool(e % 2));
    plist_dict_set_item(entry, "AllowInPrivateBrowsing", plist_new_bool(e % 3 == 0));
    plist_dict_set_item(entry, "AddedDate", plist_new_date(720000000 + e, 0));
    plist_dict_set_item(entry, "LastSeenVersion", plist_new_string("2.4.0"));
    plist_t granted = plist_new_dict();
    for (int o = 0; o < 25; ++o)
      plist_dict_set_item(granted, ("https://site" + std::to_string(o) + ".example.com/*").c_str(),
                          plist_new_date(700000000 + o, 0));
    plist_dict_set_item(entry, "GrantedPermissionOrigins", granted);
    plist_dict_set_item(entry, "RevokedPermissionOrigins", plist_new_dict());
    plist_t state = plist_new_dict();
    plist_dict_set_item(state, "HasSeenPermissionsPrompt", plist_new_bool(1));
    plist_t storage = plist_new_dict();
    plist_dict_set_item(storage, "Version", plist_new_uint(3));
    plist_dict_set_item(state, "Storage", storage);
    plist_dict_set_item(entry, "WebsiteState", state);
    plist_dict_set_item(
        root, ("com.example.extension" + std::to_string(e) + " (ABCDE12345)").c_str(), entry);
  }
  char* data = nullptr;
  uint32_t length = 0;
  binary ? plist_to_bin(root, &data, &length) : plist_to_xml(root, &data, &length);
  std::string out(data, length);
  binary ? plist_to_bin_free(data) : plist_to_xml_free(data);
  plist_free(root);
  return out;
}

void BM_NestingCheck(benchmark::State& state) {
  const std::string list = safari_list(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(zorv::plist::nesting(list));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
  state.counters["bytes"] = static_cast<double>(list.size());
}

// The library's own parse and free, without the check.
void BM_LibraryParse(benchmark::State& state) {
  const bool binary = state.range(0) != 0;
  const std::string list = safari_list(binary);
  for (auto _ : state) {
    plist_t root = nullptr;
    binary ? plist_from_bin(list.data(), static_cast<uint32_t>(list.size()), &root)
           : plist_from_xml(list.data(), static_cast<uint32_t>(list.size()), &root);
    benchmark::DoNotOptimize(root);
    plist_free(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}

}  // namespace

// 1: binary, 0: XML.
BENCHMARK(BM_NestingCheck)->Arg(1)->Arg(0);
BENCHMARK(BM_LibraryParse)->Arg(1)->Arg(0);
BENCHMARK_MAIN();
