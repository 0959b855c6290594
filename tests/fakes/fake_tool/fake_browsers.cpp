// "osascript" as the browsers would answer it, from "fake-browsers.json" beside the tool:
//   {"Google Chrome": {"running": true, "mode": "ok", "stderr": "...", "windows": [["url", ...]]}}
// An application missing from the file is not running. Modes: "ok"; "deny" (exit 1 with the
// refusal macOS writes); "fail" (exit 1 with "stderr"); "hang" (sleeps 30 s). Only the scripts web
// automation sends are understood; any other text exits 1 with "syntax error". A "set URL"
// statement is applied by reading its string expression back, and the file is rewritten whole.
// Every script is logged as {"script": S, "at_ns": CLOCK_MONOTONIC} in "fake-osascript.log".
//
// A script "-- fake {json}" is a runner-test directive instead: {"stdout": hex, "stdout_repeat":
// N, "stderr": hex, "exit": N, "signal": N, "delay_ms": N}; its log line also carries "start_ns"
// and "end_ns" (CLOCK_MONOTONIC), written when it ends.
#include "fake_browsers.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fake_osascript {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::int64_t monotonic_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void log_line(const fs::path& dir, const Json& entry) {
  const std::string line = entry.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  int fd =
      ::open((dir / "fake-osascript.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  write_all(fd, line);
  ::close(fd);
}

std::string unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

int directive(const fs::path& dir, const std::string& script) {
  const auto start = monotonic_ns();
  const Json d = Json::parse(script.substr(8));
  if (d.contains("delay_ms"))
    std::this_thread::sleep_for(std::chrono::milliseconds(d["delay_ms"].get<int>()));
  const std::string out = unhex(d.value("stdout", std::string()));
  for (int i = 0, n = d.value("stdout_repeat", 1); i < n; ++i) write_all(1, out);
  write_all(2, unhex(d.value("stderr", std::string())));
  log_line(dir, {{"script", script}, {"start_ns", start}, {"end_ns", monotonic_ns()}});
  if (d.contains("signal")) {
    const int sig = d["signal"].get<int>();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
  return d.value("exit", 0);
}

// --- the scripts web automation sends --------------------------------------------------------

std::string fill(std::string text, const std::string& name) {
  for (size_t at; (at = text.find("{0}")) != std::string::npos;) text.replace(at, 3, name);
  return text;
}

std::string probe_script(const std::string& name) {
  return fill(
      "if application \"{0}\" is running then\n"
      "  tell application \"{0}\" to count windows\n"
      "  return \"ok\"\n"
      "else\n"
      "  return \"idle\"\n"
      "end if",
      name);
}

std::string listing_script(const std::string& name) {
  return fill(
      "set _sep to tab\n"
      "set _eol to linefeed\n"
      "if application \"{0}\" is running then\n"
      "  tell application \"{0}\"\n"
      "    set _out to \"\"\n"
      "    set _wi to 0\n"
      "    repeat with w in windows\n"
      "      set _wi to _wi + 1\n"
      "      try\n"
      "        set _tabs to tabs of w\n"
      "      on error\n"
      "        set _tabs to {}\n"
      "      end try\n"
      "      set _ti to 0\n"
      "      repeat with t in _tabs\n"
      "        set _ti to _ti + 1\n"
      "        try\n"
      "          set _u to URL of t\n"
      "        on error\n"
      "          set _u to \"\"\n"
      "        end try\n"
      "        set _out to _out & _wi & _sep & _ti & _sep & _u & _eol\n"
      "      end repeat\n"
      "    end repeat\n"
      "    return _out\n"
      "  end tell\n"
      "else\n"
      "  return \"\"\n"
      "end if",
      name);
}

// The application name between the first pair of double quotes after `prefix`.
std::optional<std::string> quoted_name(const std::string& script, const std::string& prefix) {
  if (script.rfind(prefix, 0) != 0) return std::nullopt;
  const size_t end = script.find('"', prefix.size());
  if (end == std::string::npos) return std::nullopt;
  return script.substr(prefix.size(), end - prefix.size());
}

struct SetUrl {
  unsigned tab = 0;
  unsigned window = 0;
  std::string url;
};

// Reads an AppleScript string expression: literals joined by " & ", up to `end`.
std::optional<std::string> read_expression(const std::string& s, size_t& at) {
  std::string value;
  for (;;) {
    if (at >= s.size() || s[at] != '"') return std::nullopt;
    ++at;
    for (;;) {
      if (at >= s.size()) return std::nullopt;
      const char c = s[at++];
      if (c == '"') break;
      if (c != '\\') {
        value.push_back(c);
        continue;
      }
      if (at >= s.size()) return std::nullopt;
      const char e = s[at++];
      switch (e) {
        case 'n':
          value.push_back('\n');
          break;
        case 't':
          value.push_back('\t');
          break;
        case 'r':
          value.push_back('\r');
          break;
        case '"':
        case '\\':
          value.push_back(e);
          break;
        default:
          return std::nullopt;
      }
    }
    if (s.compare(at, 3, " & ") != 0) return value;
    at += 3;
  }
}

bool read_number(const std::string& s, size_t& at, unsigned& out) {
  const size_t from = at;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
  if (at == from) return false;
  out = static_cast<unsigned>(std::stoul(s.substr(from, at - from)));
  return true;
}

bool expect(const std::string& s, size_t& at, const std::string& text) {
  if (s.compare(at, text.size(), text) != 0) return false;
  at += text.size();
  return true;
}

std::optional<std::vector<SetUrl>> read_action_script(const std::string& s,
                                                      const std::string& name) {
  size_t at = 0;
  if (!expect(s, at, "if application \"" + name + "\" is running then\n")) return std::nullopt;
  if (!expect(s, at, "  tell application \"" + name + "\"\n")) return std::nullopt;
  std::vector<SetUrl> sets;
  while (s.compare(at, 2, "  ") == 0 && s.compare(at, 6, "  try\n") == 0) {
    at += 6;
    SetUrl set;
    if (!expect(s, at, "    set URL of tab ") || !read_number(s, at, set.tab) ||
        !expect(s, at, " of window ") || !read_number(s, at, set.window) || !expect(s, at, " to "))
      return std::nullopt;
    auto value = read_expression(s, at);
    if (!value || !expect(s, at, "\n  end try\n")) return std::nullopt;
    set.url = std::move(*value);
    sets.push_back(std::move(set));
  }
  if (sets.empty() || !expect(s, at, "  end tell\nend if") || at != s.size()) return std::nullopt;
  return sets;
}

void save_atomically(const fs::path& file, const Json& browsers) {
  const fs::path tmp = file.string() + ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << browsers.dump(2);
  }
  std::error_code ec;
  fs::rename(tmp, file, ec);
}

int refuse(const std::string& name) {
  write_all(2, "execution error: Not authorized to send Apple events to " + name + ". (-1743)\n");
  return 1;
}

// The mode's failure or hang; nothing when the browser answers.
std::optional<int> misbehave(const Json& browser, const std::string& name) {
  const std::string mode = browser.value("mode", std::string("ok"));
  if (mode == "deny") return refuse(name);
  if (mode == "fail") {
    write_all(2, browser.value("stderr", std::string("execution error")));
    return 1;
  }
  if (mode == "hang") {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
  }
  return std::nullopt;
}

int play_browsers(const fs::path& dir, const std::string& script) {
  log_line(dir, {{"script", script}, {"at_ns", monotonic_ns()}});
  const fs::path file = dir / "fake-browsers.json";
  Json browsers = Json::object();
  {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    browsers = Json::parse(text.str(), nullptr, false);
    if (!browsers.is_object()) browsers = Json::object();
  }
  auto entry = [&](const std::string& name) -> Json* {
    auto it = browsers.find(name);
    return it == browsers.end() || !it->is_object() ? nullptr : &*it;
  };
  auto running = [&](const std::string& name) {
    Json* b = entry(name);
    return b && b->value("running", false);
  };

  if (auto name = quoted_name(script, "if application \"")) {
    if (script == probe_script(*name)) {
      if (!running(*name)) return write_all(1, "idle\n"), 0;
      if (auto code = misbehave(*entry(*name), *name)) return *code;
      write_all(1, "ok\n");
      return 0;
    }
    if (auto sets = read_action_script(script, *name)) {
      if (!running(*name)) return write_all(1, "\n"), 0;
      if (auto code = misbehave(*entry(*name), *name)) return *code;
      Json& windows = (*entry(*name))["windows"];
      for (const auto& set : *sets) {
        // A missing tab or window fails inside its "try" block and is passed over.
        if (!windows.is_array() || set.window < 1 || set.window > windows.size()) continue;
        Json& tabs = windows[set.window - 1];
        if (!tabs.is_array() || set.tab < 1 || set.tab > tabs.size()) continue;
        tabs[set.tab - 1] = set.url;
      }
      save_atomically(file, browsers);
      write_all(1, "\n");
      return 0;
    }
  }
  if (auto name = quoted_name(script, "set _sep to tab\nset _eol to linefeed\nif application \"");
      name && script == listing_script(*name)) {
    if (!running(*name)) return write_all(1, "\n"), 0;
    if (auto code = misbehave(*entry(*name), *name)) return *code;
    std::string out;
    const Json& windows = (*entry(*name))["windows"];
    if (windows.is_array())
      for (size_t w = 0; w < windows.size(); ++w)
        if (windows[w].is_array())
          for (size_t t = 0; t < windows[w].size(); ++t)
            out += std::to_string(w + 1) + "\t" + std::to_string(t + 1) + "\t" +
                   windows[w][t].get<std::string>() + "\n";
    write_all(1, out + "\n");
    return 0;
  }
  if (auto name = quoted_name(script, "tell application \"");
      name && script == "tell application \"" + *name + "\" to count windows") {
    Json* b = entry(*name);
    if (b)
      if (auto code = misbehave(*b, *name)) return *code;
    // Sending it launches the browser.
    if (!b) b = &(browsers[*name] = Json{{"mode", "ok"}, {"windows", Json::array()}});
    const bool was_running = b->value("running", false);
    (*b)["running"] = true;
    if (!was_running) save_atomically(file, browsers);
    const auto& windows = (*b)["windows"];
    write_all(1, std::to_string(windows.is_array() ? windows.size() : 0) + "\n");
    return 0;
  }
  write_all(2, "syntax error\n");
  return 1;
}

}  // namespace

std::optional<int> play(const fs::path& dir, int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "-e") return std::nullopt;
  const std::string script = argv[2];
  if (script.rfind("-- fake ", 0) == 0) return directive(dir, script);
  std::error_code ec;
  if (!fs::exists(dir / "fake-browsers.json", ec)) return std::nullopt;
  return play_browsers(dir, script);
}

}  // namespace fake_osascript
