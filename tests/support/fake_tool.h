// Installs the fake outside program (tests/fakes/fake_tool) under a name and path, steers its next
// runs and reads back the argument lists it was started with.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace zorv::testing {

class FakeTool {
 public:
  // Copies the fake to `path` (unless `replace` is false and one is there); its files live
  // beside it, named after its file name.
  explicit FakeTool(std::filesystem::path path, bool replace = true);

  const std::filesystem::path& path() const { return path_; }
  // Every run so far, oldest first.
  std::vector<std::vector<std::string>> calls() const;
  void set_stdout(const std::string& bytes) const;
  void set_stderr(const std::string& bytes) const;
  void set_exit_code(int code) const;
  // The run ends by this signal instead of exiting.
  void set_signal(int signal) const;

 private:
  std::filesystem::path beside(const char* suffix) const;
  std::filesystem::path path_;
};

// What the fake osascript does with the next administrator requests ("fake-admin.json").
struct AdminPlan {
  std::string plan = "run";      // "run", "cancel", "fail", "residue", "hosts_changed"
  int delay_ms = 0;              // before the answer to the prompt
  int answer_delay_ms = 0;       // after the script ran, before the tool ends
  std::string message;           // standard error of "fail"
  bool launchctl_print = false;  // the helper's service never goes
  bool mv_noop = false;
  bool rm_noop = false;

  // Tests change the one field they care about: AdminPlan::with([](auto& p) { p.rm_noop = true; }).
  template <typename F>
  static AdminPlan with(F&& change) {
    AdminPlan plan;
    change(plan);
    return plan;
  }
  static AdminPlan named(std::string name) {
    AdminPlan plan;
    plan.plan = std::move(name);
    return plan;
  }
};
void write_admin_plan(const std::filesystem::path& fake_dir, const AdminPlan& plan);

// The fake osascript at "<root>/usr/bin/osascript", taking administrator requests.
class FakeAdmin {
 public:
  explicit FakeAdmin(const std::filesystem::path& root);
  void plan(const AdminPlan& plan) const { write_admin_plan(tool.path().parent_path(), plan); }
  // Every administrator request so far: "plan", "prompt", "script".
  std::vector<nlohmann::json> requests() const;
  // Every call of a recording stub: its name, then its arguments.
  std::vector<std::vector<std::string>> tool_calls() const;

  FakeTool tool;
};

// A fake "osascript" first in PATH while it lives; PATH is put back afterwards.
class FakeOsascriptInPath {
 public:
  explicit FakeOsascriptInPath(const std::filesystem::path& bin_dir);
  ~FakeOsascriptInPath();
  FakeOsascriptInPath(const FakeOsascriptInPath&) = delete;
  FakeOsascriptInPath& operator=(const FakeOsascriptInPath&) = delete;

  FakeTool tool;

 private:
  std::optional<std::string> old_path_;
};

// The fake "osascript" at <root>/usr/bin/osascript playing browsers from "fake-browsers.json"
// beside it, and the fake "open" at <root>/usr/bin/open.
class FakeBrowsers {
 public:
  // Starts with no browser running.
  explicit FakeBrowsers(const std::filesystem::path& root);

  // Per AppleScript application name: {"running", "mode", "stderr", "windows"}.
  void set(const nlohmann::json& browsers) const;
  nlohmann::json browsers() const;
  // The tabs of one application's windows, as the fake holds them now.
  std::vector<std::vector<std::string>> windows(const std::string& app) const;
  // Every script run so far, oldest first.
  std::vector<std::string> scripts() const;
  // The log's entries, with the directives' timings.
  std::vector<nlohmann::json> log() const;

  FakeTool osascript;
  FakeTool open;
};

}  // namespace zorv::testing
