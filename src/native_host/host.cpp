#include "native_host/host.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "native_host/frame.h"
#include "native_host/payload_cache.h"
#include "platform/paths.h"
#include "support/fs.h"
#include "support/identity.h"
#include "support/log.h"
#include "support/text.h"

namespace zorv::native_host {
namespace {

namespace fs = std::filesystem;

// The per-user folder of releases before the application identifier changed.
constexpr std::string_view kOlderPerUserFolder = "com.zorv.block";

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string spawned_line(std::span<const std::string> argv) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  std::optional<std::string> exe_text;
  if (!ec) exe_text = exe.string();
  std::string list = "[";
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i) list += ", ";
    list += text::debug_quote(argv[i]);
  }
  list += ']';
  return fmt::format("spawned pid={} exe={} argv={}", ::getpid(), text::debug_optional(exe_text),
                     list);
}

}  // namespace

bool is_native_host_invocation(std::span<const std::string> argv) {
  for (std::size_t i = 1; i < argv.size(); ++i) {
    std::string_view arg = argv[i];
    // An argument that is not text is none of the forms, whatever it begins with.
    if (!text::is_valid_utf8(arg)) continue;
    if (arg == "--native-host" || arg.starts_with("chrome-extension://") ||
        arg == identity::kFirefoxAddonId || arg.starts_with("--parent-window="))
      return true;
  }
  return false;
}

std::optional<fs::path> resolve_data_path() {
  fs::path shared =
      platform::SystemPaths::resolve(identity::kSharedDataDir) / identity::kDataFileName;
  if (entry_exists(shared)) return shared;
  auto support = platform::application_support_dir();
  if (!support) return std::nullopt;
  fs::path current = *support / identity::kAppIdentifier / identity::kDataFileName;
  if (entry_exists(current)) return current;
  fs::path older = *support / kOlderPerUserFolder / identity::kDataFileName;
  if (entry_exists(older)) return older;
  return current;
}

std::string loggable(std::string_view message) {
  std::string out;
  std::size_t i = 0;
  for (; i < message.size() && out.size() < kLogMessageLimit; ++i) {
    auto c = static_cast<unsigned char>(message[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\u{{{:x}}}", c);
    } else if (c == 0xc2 && i + 1 < message.size() &&
               static_cast<unsigned char>(message[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(message[i + 1]) <= 0x9f) {
      // C1 controls: some viewers break lines at U+0085
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(message[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (i < message.size()) {
    // Never leave half a character behind.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xc0) == 0x80) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xc0) out.pop_back();
    out += fmt::format("... ({} bytes in all)", message.size());
  }
  return out;
}

std::optional<fs::path> host_log_path() {
  auto data_path = resolve_data_path();
  if (!data_path) return std::nullopt;
  return data_path->parent_path() / kHostLogName;
}

void log_to_file(std::string_view message) {
  auto log_path = host_log_path();
  if (!log_path) return;
  std::string safe = loggable(message);
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds =
      since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::seconds>(since).count();
  try {
    log::FileSink sink(*log_path, kHostLogCap, 0666);
    sink.write(fmt::format("[{}] {}\n", seconds, safe));
  } catch (const std::exception&) {
    // a log that cannot be opened is skipped
  }
  safe += '\n';
  (void)files::write_all(STDERR_FILENO, safe);  // the last place left to report to
}

bool send_payload(int fd, const Payload& payload) {
  FittedMessage message;
  try {
    // A browser drops the connection on a larger message, and then nothing is blocked at all.
    message = encode_within(payload, kBrowserMessageLimit);
  } catch (const std::exception& e) {
    log_to_file(fmt::format("serialize error: {}", e.what()));
    return true;
  }
  if (message.block_domains_dropped) {
    std::string dropped = "blocks sent without their domains";
    if (message.blocks_sent < payload.blocks.size())
      dropped = fmt::format("sent {} of {} blocks, without their domains, names, emoji and colours",
                            message.blocks_sent, payload.blocks.size());
    else if (message.block_fields_dropped)
      dropped = "blocks sent without their domains, names, emoji and colours";
    log_to_file(
        fmt::format("WARN: message over the browsers' limit of {} bytes: sent {} of {} "
                    "domains, {}",
                    kBrowserMessageLimit, message.domains_sent, payload.blocklist.size(), dropped));
  }
  if (!write_frame(fd, message.text).ok()) return false;
  log_to_file(fmt::format("sent blocklist ({} domains, {} blocks)", message.domains_sent,
                          message.blocks_sent));
  return true;
}

namespace {

void start_file_watcher(fs::path path, EventSender tx, std::chrono::milliseconds interval,
                        std::optional<files::FileTime> last) {
  std::thread([path = std::move(path), tx = std::move(tx), interval, last]() mutable {
    while (tx.sleep_for(interval)) {
      auto current = files::modification_time(path);
      if (current == last) continue;
      last = current;
      tx.send({HostEvent::Refresh{}});
    }
  }).detach();
}

}  // namespace

void spawn_file_watcher(fs::path path, EventSender tx, std::chrono::milliseconds interval) {
  auto last = files::modification_time(path);
  start_file_watcher(std::move(path), std::move(tx), interval, last);
}

void spawn_poller(EventSender tx, std::chrono::milliseconds interval) {
  std::thread([tx = std::move(tx), interval]() mutable {
    while (tx.sleep_for(interval)) tx.send({HostEvent::Refresh{}});
  }).detach();
}

void spawn_stdin_reader(EventSender tx, int fd) {
  std::thread([tx = std::move(tx), fd]() mutable {
    FrameReader reader(fd, [](std::string_view line) { log_to_file(line); });
    for (;;) {
      HostEvent event = reader.next();
      bool last = !std::holds_alternative<HostEvent::Message>(event.value);
      tx.send(std::move(event));
      if (last) break;
    }
    if (fd >= 0) ::close(fd);
  }).detach();
}

int serve(std::span<const std::string> argv, const HostOptions& options) {
  const Clock& clock = options.clock ? *options.clock : system_clock();
  log_to_file(spawned_line(argv));
  auto path = resolve_data_path();
  if (!path) return 1;
  // Taken before the first evaluation, so that a change while it runs is not missed until the
  // next poll.
  auto seen = files::modification_time(*path);
  // Host mode writes no process log; its own file takes the cache's warnings.
  PayloadCache payloads(clock, nullptr, [](std::string_view message) {
    log_to_file(fmt::format("WARN: {}", message));
  });
  if (!send_payload(options.output_fd, *payloads.current(*path))) return 0;

  auto [tx, rx] = make_event_channel();
  try {
    start_file_watcher(*path, tx, options.watch_interval, seen);
    spawn_poller(tx, options.poll_interval);
    spawn_stdin_reader(std::move(tx), ::fcntl(options.input_fd, F_DUPFD_CLOEXEC, 0));
  } catch (const std::system_error& e) {
    // The exit status tells the browser as much when standard error is gone too.
    (void)files::write_all(STDERR_FILENO, fmt::format("failed to spawn thread: {}\n", e.what()));
    return 101;
  }

  for (;;) {
    auto event = rx.recv();
    if (!event) {
      log_to_file("event channel closed; exiting");
      return 1;
    }
    if (std::holds_alternative<HostEvent::Refresh>(event->value)) {
      log_to_file("refresh signal; deriving payload");
      if (!send_payload(options.output_fd, *payloads.current(*path))) return 0;
    } else if (auto* message = std::get_if<HostEvent::Message>(&event->value)) {
      log_to_file("recv: " + message->text);
    } else if (std::holds_alternative<HostEvent::Eof>(event->value)) {
      log_to_file("stdin EOF; exiting");
      return 0;
    } else if (auto* error = std::get_if<HostEvent::Error>(&event->value)) {
      log_to_file(fmt::format("stdin read error: {}; exiting", error->text));
      return 1;
    }
  }
}

void run(std::span<const std::string> argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // Frames get a descriptor of their own; descriptor 1 then points at standard error, so a stray
  // print from anywhere in the process can never reach the browser and break its connection.
  int frames_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0 || ::dup2(null_fd, STDOUT_FILENO) < 0) ::close(STDOUT_FILENO);
    if (null_fd >= 0) ::close(null_fd);
  }
  HostOptions options;
  options.output_fd = frames_fd;
  // Ends at once: the other threads are neither told nor joined.
  std::_Exit(serve(argv, options));
}

}  // namespace zorv::native_host
