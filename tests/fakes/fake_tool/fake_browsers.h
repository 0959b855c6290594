// The fake "osascript" playing browsers and running test directives (see fake_browsers.cpp).
#pragma once

#include <filesystem>
#include <optional>

namespace fake_osascript {

// Answers the exit status when this run is one for this mode (a "-- fake " directive, or any
// script while "fake-browsers.json" lies beside the tool); nothing otherwise.
std::optional<int> play(const std::filesystem::path& dir, int argc, char** argv);

}  // namespace fake_osascript
