// The fake osascript's administrator-request mode ("do shell script ... with administrator
// privileges with prompt ..."), steered by "fake-admin.json" beside the fake.
#pragma once

#include <filesystem>
#include <optional>

namespace zorv::fake_tool {

// The exit code when the arguments are an administrator request, else nothing.
std::optional<int> handle_admin_request(const std::filesystem::path& self, int argc, char** argv);

}  // namespace zorv::fake_tool
