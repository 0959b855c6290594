// The real zorv-block-test-host binary (or a copy of it), spoken to over its pipes as the browser
// tests do: one JSON request a line in, replies and events out.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace zorv::testing {

class TestHost {
 public:
  using Json = nlohmann::json;

  // The built host with "<dir>/home" and "<dir>/root".
  explicit TestHost(const TempDir& dir, const std::map<std::string, std::string>& env = {});
  // Any copy of the host, with its own folders; standard error goes to `stderr_path`. `options`
  // follow the folders on the host's command line.
  TestHost(const std::filesystem::path& executable, const std::filesystem::path& home,
           const std::filesystem::path& root, const std::filesystem::path& stderr_path,
           const std::map<std::string, std::string>& env = {},
           const std::vector<std::string>& options = {});

  void send(const Json& request) { send_text(request.dump()); }
  void send_text(const std::string& line);

  // The next line that is not an event, as written; events met on the way are kept. Empty when
  // none comes within 10 s.
  std::string next_line();
  Json next();
  // The next event of this name not yet taken, waiting up to `timeout`; null when none came.
  Json next_event(const std::string& name, std::chrono::milliseconds timeout);
  const std::vector<Json>& events() const { return events_; }
  Json ask(const Json& request);

  // Closes the input and answers every line that follows, then the exit status.
  std::vector<Json> finish(std::optional<int>& status);

  ChildProcess& process() { return child_; }

 private:
  // One line as written; empty when the time runs out.
  std::string read_line(std::chrono::milliseconds timeout);

  ChildProcess child_;
  std::vector<Json> events_;
  std::vector<std::string> replies_;
};

}  // namespace zorv::testing
