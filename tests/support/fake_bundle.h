// Application bundles for tests: "<folder>/<Name>.app/Contents/Info.plist" (binary, written with
// libplist) naming the bundle and its executable "Contents/MacOS/<executable>".
#pragma once

#include <filesystem>
#include <string>

namespace zorv::testing {

// Answers the executable's path relative to `folder`, for SleepCopies to place a program there.
// `bundle_name` is what the property list calls the application (empty: `name`).
std::filesystem::path make_app_bundle(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& bundle_name = "");

}  // namespace zorv::testing
