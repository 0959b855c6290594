#include "support/fake_bundle.h"

#include <plist/plist.h>

#include <memory>
#include <stdexcept>

#include "support/temp_dir.h"

namespace zorv::testing {

std::filesystem::path make_app_bundle(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& bundle_name) {
  const std::filesystem::path contents = folder / (name + ".app") / "Contents";
  std::filesystem::create_directories(contents / "MacOS");
  std::unique_ptr<void, void (*)(plist_t)> dict(plist_new_dict(), plist_free);
  plist_dict_set_item(dict.get(), "CFBundleName",
                      plist_new_string((bundle_name.empty() ? name : bundle_name).c_str()));
  plist_dict_set_item(dict.get(), "CFBundleExecutable", plist_new_string(name.c_str()));
  plist_dict_set_item(dict.get(), "CFBundleIdentifier",
                      plist_new_string(("test.zorv." + name).c_str()));
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(dict.get(), &bytes, &length);
  if (!bytes) throw std::runtime_error("plist_to_bin failed");
  std::string data(bytes, length);
  plist_to_bin_free(bytes);
  write_file(contents / "Info.plist", data);
  return std::filesystem::path(name + ".app") / "Contents" / "MacOS" / name;
}

}  // namespace zorv::testing
