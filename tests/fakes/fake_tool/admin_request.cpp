// Takes the 1.x clean-up's administrator request the way the system would after the user's answer.
//   fake-admin.json    {"plan": P, "delay_ms": D, "answer_delay_ms": A, "message": M,
//                       "launchctl_print": B, "mv_noop": B, "rm_noop": B}
//     D milliseconds pass before the prompt is answered; A after a run's script ended, before
//     the tool ends (a loaded machine's late answer)
//     P "run" (the default): the script runs under /bin/bash as the current user, with stubs
//       first in PATH: "sleep" returns at once; "launchctl", "dscacheutil", "killall" and
//       "tccutil" record their arguments ("launchctl print" fails unless "launchctl_print");
//       "mv" and "rm" do nothing when asked to
//     "cancel": the prompt dismissed; "fail": M on standard error, status 1
//     "residue": run, then a helper file is put back; "hosts_changed": a line is added to the
//       root's hosts file first, then run
//   fake-osascript.log       one JSON object per request: "plan", "prompt", "script"
//   fake-admin-tools.log     one line per stub call: the name and its arguments, tab-separated
// The fake lives at <root>/usr/bin/osascript. A script naming a system path that does not
// start with that root is refused with status 2: tests run as root and must never reach the
// machine's own files.
#include "admin_request.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

namespace zorv::fake_tool {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHead = "do shell script ";
constexpr std::string_view kMiddle = " with administrator privileges with prompt ";
constexpr std::string_view kPrompt =
    "Zorv Block needs to clean up the old hosts-file entries and remove the legacy helper.";
constexpr std::array<std::string_view, 5> kSystemPaths = {
    "/etc/hosts", "/Library/LaunchDaemons", "/Library/PrivilegedHelperTools", "/var/lib/zorv-block",
    "/tmp/zorv-block-helper.sock"};

void say(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

int refuse(const std::string& why) {
  say(2, "fake-osascript: " + why + "\n");
  return 2;
}

void append(const fs::path& file, const std::string& line) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  say(fd, line);
  ::close(fd);
}

// An AppleScript string literal at `pos`: backslash and double quote are the only escapes.
std::optional<std::string> literal(std::string_view text, size_t& pos) {
  if (pos >= text.size() || text[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c == '\\') {
      if (pos + 1 >= text.size() || (text[pos + 1] != '\\' && text[pos + 1] != '"'))
        return std::nullopt;
      out += text[++pos];
    } else {
      out += c;
    }
  }
  return std::nullopt;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::optional<std::string> outside_root(const std::string& script, const std::string& root) {
  for (auto sys : kSystemPaths) {
    for (size_t at = script.find(sys); at != std::string::npos; at = script.find(sys, at + 1)) {
      if (at < root.size() || script.compare(at - root.size(), root.size(), root) != 0)
        return std::string(sys);
    }
  }
  return std::nullopt;
}

void write_stub(const fs::path& dir, const std::string& name, const std::string& body) {
  const fs::path file = dir / name;
  std::ofstream(file) << "#!/bin/bash\n" << body;
  fs::permissions(file, fs::perms(0755));
}

std::string recorder(const std::string& name) {
  return "line=" + name +
         "\nfor a in \"$@\"; do line+=$'\\t'\"$a\"; done\n"
         "printf '%s\\n' \"$line\" >> \"$FAKE_ADMIN_RECORD\"\n";
}

// Runs the script as the current user; answers its exit status and standard error.
std::pair<int, std::string> run_script(const std::string& script, const fs::path& dir,
                                       const nlohmann::json& plan) {
  std::string made = (dir / "fake-admin-bin.XXXXXX").string();
  if (!::mkdtemp(made.data())) return {127, "fake-osascript: no stub folder"};
  const fs::path stubs = made;
  write_stub(stubs, "sleep", "exit 0\n");
  for (const char* name : {"dscacheutil", "killall", "tccutil"})
    write_stub(stubs, name, recorder(name));
  write_stub(stubs, "launchctl",
             recorder("launchctl") + "if [ \"$1\" = print ]; then exit " +
                 (plan.value("launchctl_print", false) ? "0" : "113") + "; fi\nexit 0\n");
  if (plan.value("mv_noop", false)) write_stub(stubs, "mv", "exit 0\n");
  if (plan.value("rm_noop", false)) write_stub(stubs, "rm", "exit 0\n");

  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) return {127, "fake-osascript: no pipe"};
  const std::string path =
      stubs.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  const std::string record = (dir / "fake-admin-tools.log").string();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(err[1], 2);
    int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    ::setenv("PATH", path.c_str(), 1);
    ::setenv("FAKE_ADMIN_RECORD", record.c_str(), 1);
    ::execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(err[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::error_code ec;
  fs::remove_all(stubs, ec);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return {code, text};
}

}  // namespace

std::optional<int> handle_admin_request(const fs::path& self, int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "-e") != 0) return std::nullopt;
  const std::string_view request = argv[2];
  if (request.substr(0, kHead.size()) != kHead) return std::nullopt;

  size_t pos = kHead.size();
  auto script = literal(request, pos);
  if (!script) return refuse("the script is not a well-formed string literal");
  if (request.substr(pos, kMiddle.size()) != kMiddle)
    return refuse("expected \"with administrator privileges with prompt\" after the script");
  pos += kMiddle.size();
  auto prompt = literal(request, pos);
  if (!prompt || pos != request.size())
    return refuse("the prompt is not one string literal at the end");
  if (*prompt != kPrompt) return refuse("unexpected prompt text: " + *prompt);

  const fs::path dir = self.parent_path();
  if (dir.filename() != "bin" || dir.parent_path().filename() != "usr")
    return refuse("installed outside <root>/usr/bin");
  const fs::path root = dir.parent_path().parent_path();
  if (root.empty() || root == root.root_path()) return refuse("the root is the machine's own");

  nlohmann::json plan = nlohmann::json::object();
  {
    std::ifstream in(dir / "fake-admin.json");
    if (in) plan = nlohmann::json::parse(in, nullptr, false);
    if (!plan.is_object()) return refuse("fake-admin.json is not an object");
  }
  const std::string name = plan.value("plan", std::string("run"));
  append(dir / "fake-osascript.log",
         nlohmann::json{{"plan", name}, {"prompt", *prompt}, {"script", *script}}.dump(
             -1, ' ', false, nlohmann::json::error_handler_t::replace) +
             "\n");
  if (auto path = outside_root(*script, root.string()))
    return refuse("the script names " + *path + " outside the test root");

  std::this_thread::sleep_for(std::chrono::milliseconds(plan.value("delay_ms", 0)));
  if (name == "cancel") {
    say(2, "execution error: User cancelled. (-128)\n");
    return 1;
  }
  if (name == "fail") {
    say(2, plan.value("message",
                      std::string("execution error: The administrator request failed. (1)")) +
               "\n");
    return 1;
  }
  if (name != "run" && name != "residue" && name != "hosts_changed")
    return refuse("unknown plan: " + name);
  if (name == "hosts_changed")
    append(root / "etc/hosts", "10.0.0.9 added-while-the-prompt-was-open\n");

  auto [code, err] = run_script(*script, dir, plan);
  if (code != 0) {
    say(2, "execution error: " + trim(err) + " (" + std::to_string(code) + ")\n");
    return 1;
  }
  if (name == "residue") {
    fs::create_directories(root / "Library/PrivilegedHelperTools");
    std::ofstream(root / "Library/PrivilegedHelperTools/com.zorv.block.helper") << "put back";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(plan.value("answer_delay_ms", 0)));
  return 0;
}

}  // namespace zorv::fake_tool
