// Stands in for an outside program ("open", "osascript") in tests. It knows who it is by the name
// it was installed under and keeps its state in files beside itself:
//   <name>-calls.jsonl  one JSON array of its arguments appended per run
//   <name>-stdout       written to standard output, when present
//   <name>-stderr       written to standard error, when present
//   <name>-status       the exit code, or "signal N" to end by that signal; 0 when absent
// As "osascript" it also takes administrator requests (admin_request.cpp) and can play
// browsers (fake_browsers.cpp).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "admin_request.h"
#include "fake_browsers.h"

namespace {

std::filesystem::path self_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

std::string slurp(const std::filesystem::path& p, bool* found = nullptr) {
  std::ifstream in(p, std::ios::binary);
  if (found) *found = static_cast<bool>(in);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto self = self_path();
  const auto dir = self.parent_path();
  const std::string name = self.filename().string();
  auto beside = [&](const char* suffix) { return dir / (name + suffix); };
  if (name == "osascript") {
    if (auto code = zorv::fake_tool::handle_admin_request(self, argc, argv)) return *code;
    if (auto status = fake_osascript::play(dir, argc, argv)) return *status;
  }

  nlohmann::json args = nlohmann::json::array();
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  // One write with O_APPEND, so parallel runs never interleave their lines.
  const std::string line =
      args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  int log = ::open(beside("-calls.jsonl").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log >= 0) {
    write_all(log, line);
    ::close(log);
  }

  bool found = false;
  std::string out = slurp(beside("-stdout"), &found);
  if (found) write_all(1, out);
  std::string err = slurp(beside("-stderr"), &found);
  if (found) write_all(2, err);

  std::string status = slurp(beside("-status"), &found);
  if (!found) return 0;
  if (status.rfind("signal ", 0) == 0) {
    const int sig = std::atoi(status.c_str() + 7);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return 127;
  }
  return std::atoi(status.c_str());
}
