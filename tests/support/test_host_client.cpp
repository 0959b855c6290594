#include "support/test_host_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace zorv::testing {

using namespace std::chrono_literals;

TestHost::TestHost(const TempDir& dir, const std::map<std::string, std::string>& env)
    : TestHost(ZORV_TEST_HOST, dir / "home", dir / "root", dir / "host-stderr.txt", env) {}

namespace {

std::vector<std::string> command_line(const std::filesystem::path& executable,
                                      const std::filesystem::path& home,
                                      const std::filesystem::path& root,
                                      const std::vector<std::string>& options) {
  std::vector<std::string> argv = {executable.string(), "--home", home.string(), "--root",
                                   root.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}

}  // namespace

TestHost::TestHost(const std::filesystem::path& executable, const std::filesystem::path& home,
                   const std::filesystem::path& root, const std::filesystem::path& stderr_path,
                   const std::map<std::string, std::string>& env,
                   const std::vector<std::string>& options)
    : child_(command_line(executable, home, root, options), env, stderr_path.string()) {}

void TestHost::send_text(const std::string& line) {
  ASSERT_TRUE(child_.write_stdin(line + "\n"));
}

std::string TestHost::next_line() {
  if (!replies_.empty()) {
    std::string line = std::move(replies_.front());
    replies_.erase(replies_.begin());
    return line;
  }
  for (;;) {
    std::string line = read_line(10s);
    if (line.empty()) return line;
    Json value = Json::parse(line);
    if (!value.contains("event")) return line;
    events_.push_back(std::move(value));
  }
}

TestHost::Json TestHost::next_event(const std::string& name, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (auto it = events_.begin(); it != events_.end(); ++it) {
      if ((*it)["event"] != name) continue;
      Json value = std::move(*it);
      events_.erase(it);
      return value;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return Json();
    std::string line = read_line(left);
    if (line.empty()) return Json();
    Json value = Json::parse(line);
    if (value.contains("event"))
      events_.push_back(std::move(value));
    else
      replies_.push_back(std::move(line));
  }
}

std::string TestHost::read_line(std::chrono::milliseconds timeout) {
  std::string line;
  for (;;) {
    auto byte = child_.read_stdout(1, timeout);
    if (!byte) return {};
    if (*byte == "\n") break;
    line += *byte;
  }
  return line;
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
