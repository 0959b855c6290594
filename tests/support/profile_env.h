// A home folder and system root for the browser-profile scans: the agreement, blocking methods,
// application bundles and browser files placed where the browsers keep them.
#pragma once

#include <filesystem>
#include <string>

#include "support/data_env.h"

namespace zorv::testing {

class ProfileEnv {
 public:
  ProfileEnv();

  std::filesystem::path home() const { return data.home(); }
  std::filesystem::path root() const;
  std::filesystem::path chrome_data() const {
    return home() / "Library/Application Support/Google/Chrome";
  }
  std::filesystem::path firefox_data() const {
    return home() / "Library/Application Support/Firefox";
  }
  std::filesystem::path safari_data() const {
    return home() / "Library/Containers/com.apple.Safari/Data/Library/Safari";
  }

  // The data file with the agreement accepted or not, and these blocking methods
  // ({"chrome":"extension",...} as JSON text).
  void write_settings(bool eula_accepted, const std::string& methods_json = "{}");
  // "<root>/Applications/<bundle>" as a folder.
  void install_app(const std::string& bundle);

  // The extension's two Chromium identifiers, in the scan's order.
  static std::string chrome_id();
  static std::string edge_id();
  // Text with "@EXTENSION_ID@" and "@EDGE_ID@" replaced by the identifiers.
  static std::string with_ids(std::string text);
  // Copies tests/fixtures/profiles/<name> to `to`, identifiers filled in.
  static void copy_fixture(const std::string& name, const std::filesystem::path& to);
  // Writes `text` (identifiers filled in), creating the folders.
  static void put(const std::filesystem::path& path, const std::string& text);

  DataEnv data;
};

}  // namespace zorv::testing
