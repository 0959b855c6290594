#include "support/test_host_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace zorv::testing {

using namespace std::chrono_literals;

TestHost::TestHost(const TempDir& dir, const std::map<std::string, std::string>& env)
    : TestHost(ZORV_TEST_HOST, dir / "home", dir / "root", dir / "host-stderr.txt", env) {}

TestHost::TestHost(const std::filesystem::path& executable, const std::filesystem::path& home,
                   const std::filesystem::path& root, const std::filesystem::path& stderr_path,
                   const std::map<std::string, std::string>& env)
    : child_({executable.string(), "--home", home.string(), "--root", root.string()}, env,
             stderr_path.string()) {}

void TestHost::send_text(const std::string& line) { ASSERT_TRUE(child_.write_stdin(line + "\n")); }

std::string TestHost::next_line() {
  for (;;) {
    std::string line;
    for (;;) {
      auto byte = child_.read_stdout(1, 10s);
      if (!byte) return {};
      if (*byte == "\n") break;
      line += *byte;
    }
    if (!Json::parse(line).contains("event")) return line;
  }
}

TestHost::Json TestHost::next() {
  const std::string line = next_line();
  return line.empty() ? Json() : Json::parse(line);
}

TestHost::Json TestHost::ask(const Json& request) {
  send(request);
  return next();
}

std::vector<TestHost::Json> TestHost::finish(std::optional<int>& status) {
  child_.close_stdin();
  std::istringstream rest(child_.read_stdout_to_end(30s));
  std::vector<Json> lines;
  for (std::string line; std::getline(rest, line);) lines.push_back(Json::parse(line));
  status = child_.wait(10s);
  return lines;
}

}  // namespace zorv::testing
