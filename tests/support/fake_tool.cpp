#include "support/fake_tool.h"

#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "support/temp_dir.h"

namespace zorv::testing {

FakeTool::FakeTool(std::filesystem::path path, bool replace) : path_(std::move(path)) {
  std::filesystem::create_directories(path_.parent_path());
  if (!replace && std::filesystem::exists(path_)) return;
  std::filesystem::copy_file(ZORV_FAKE_TOOL, path_,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(path_, std::filesystem::perms(0755));
}

std::filesystem::path FakeTool::beside(const char* suffix) const {
  return path_.parent_path() / (path_.filename().string() + suffix);
}

std::vector<std::vector<std::string>> FakeTool::calls() const {
  std::vector<std::vector<std::string>> out;
  std::ifstream in(beside("-calls.jsonl"));
  for (std::string line; std::getline(in, line);)
    out.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
  return out;
}

void FakeTool::set_stdout(const std::string& bytes) const {
  write_file(beside("-stdout"), bytes);
}
void FakeTool::set_stderr(const std::string& bytes) const {
  write_file(beside("-stderr"), bytes);
}
void FakeTool::set_exit_code(int code) const {
  write_file(beside("-status"), std::to_string(code));
}
void FakeTool::set_signal(int signal) const {
  write_file(beside("-status"), "signal " + std::to_string(signal));
}

void write_admin_plan(const std::filesystem::path& fake_dir, const AdminPlan& plan) {
  const nlohmann::json j = {{"plan", plan.plan},
                            {"delay_ms", plan.delay_ms},
                            {"answer_delay_ms", plan.answer_delay_ms},
                            {"message", plan.message},
                            {"launchctl_print", plan.launchctl_print},
                            {"mv_noop", plan.mv_noop},
                            {"rm_noop", plan.rm_noop}};
  // Renamed into place, so a run starting meanwhile reads the old plan or the new one whole.
  const auto tmp = fake_dir / "fake-admin.json.tmp";
  write_file(tmp, j.dump());
  std::filesystem::rename(tmp, fake_dir / "fake-admin.json");
}

FakeAdmin::FakeAdmin(const std::filesystem::path& root) : tool(root / "usr/bin/osascript") {}

std::vector<nlohmann::json> FakeAdmin::requests() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(tool.path().parent_path() / "fake-osascript.log");
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

std::vector<std::vector<std::string>> FakeAdmin::tool_calls() const {
  std::vector<std::vector<std::string>> out;
  std::ifstream in(tool.path().parent_path() / "fake-admin-tools.log");
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    out.push_back(std::move(fields));
  }
  return out;
}

FakeOsascriptInPath::FakeOsascriptInPath(const std::filesystem::path& bin_dir)
    : tool(bin_dir / "osascript") {
  if (const char* p = std::getenv("PATH")) old_path_ = p;
  const std::string path = bin_dir.string() + (old_path_ ? ":" + *old_path_ : "");
  ::setenv("PATH", path.c_str(), 1);
}

FakeOsascriptInPath::~FakeOsascriptInPath() {
  if (old_path_)
    ::setenv("PATH", old_path_->c_str(), 1);
  else
    ::unsetenv("PATH");
}

FakeBrowsers::FakeBrowsers(const std::filesystem::path& root)
    : osascript(root / "usr/bin/osascript"), open(root / "usr/bin/open") {
  set(nlohmann::json::object());
}

void FakeBrowsers::set(const nlohmann::json& browsers) const {
  write_file(osascript.path().parent_path() / "fake-browsers.json", browsers.dump(2));
}

nlohmann::json FakeBrowsers::browsers() const {
  return nlohmann::json::parse(read_file(osascript.path().parent_path() / "fake-browsers.json"));
}

std::vector<std::vector<std::string>> FakeBrowsers::windows(const std::string& app) const {
  const auto all = browsers();
  if (!all.contains(app) || !all[app].contains("windows")) return {};
  return all[app]["windows"].get<std::vector<std::vector<std::string>>>();
}

std::vector<nlohmann::json> FakeBrowsers::log() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(osascript.path().parent_path() / "fake-osascript.log");
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

std::vector<std::string> FakeBrowsers::scripts() const {
  std::vector<std::string> out;
  for (const auto& entry : log()) out.push_back(entry["script"].get<std::string>());
  return out;
}

}  // namespace zorv::testing
