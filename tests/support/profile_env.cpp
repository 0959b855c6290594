#include "support/profile_env.h"

#include "native_host_install/native_host_install.h"
#include "platform/paths.h"

namespace zorv::testing {

namespace fs = std::filesystem;

ProfileEnv::ProfileEnv() {
  write_settings(true);
}

fs::path ProfileEnv::root() const {
  return platform::SystemPaths::root();
}

void ProfileEnv::write_settings(bool eula_accepted, const std::string& methods_json) {
  write_file(data.per_user_file(), std::string(R"({"settings":{"eulaAcceptedRevision":)") +
                                       (eula_accepted ? "1" : "null") + R"(,"blockingMethods":)" +
                                       methods_json + "}}");
}

void ProfileEnv::install_app(const std::string& bundle) {
  fs::create_directories(root() / "Applications" / bundle / "Contents");
}

std::string ProfileEnv::chrome_id() {
  return native_host_install::chromium_extension_ids().front();
}
std::string ProfileEnv::edge_id() {
  return native_host_install::chromium_extension_ids().back();
}

std::string ProfileEnv::with_ids(std::string text) {
  for (auto [mark, id] : {std::pair<std::string, std::string>{"@EXTENSION_ID@", chrome_id()},
                          {"@EDGE_ID@", edge_id()}}) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + id.size()))
      text.replace(at, mark.size(), id);
  }
  return text;
}

void ProfileEnv::copy_fixture(const std::string& name, const fs::path& to) {
  const fs::path from = fs::path(ZORV_FIXTURES_DIR) / "profiles" / name;
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / fs::relative(entry.path(), from);
    if (entry.is_directory()) {
      fs::create_directories(target);
    } else {
      put(target, read_file(entry.path()));
    }
  }
}

void ProfileEnv::put(const fs::path& path, const std::string& text) {
  write_file(path, with_ids(text));
}

}  // namespace zorv::testing
