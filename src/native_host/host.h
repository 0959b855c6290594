// Host mode: a browser starts this executable for the extension; the host sends what is blocked
// now at once, again whenever the data file changes and every 30 seconds, and ends with its input.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "native_host/block_evaluator.h"
#include "native_host/host_event.h"

namespace zorv::native_host {

inline constexpr std::chrono::milliseconds kWatchInterval{2000};
inline constexpr std::chrono::milliseconds kPollInterval{30000};
inline constexpr std::string_view kHostLogName = "native-host.log";
inline constexpr std::uintmax_t kHostLogCap = 40'000;
// How much of one message the host log keeps.
inline constexpr std::size_t kLogMessageLimit = 1024;

// `argv` holds the program name first; it is never examined.
bool is_native_host_invocation(std::span<const std::string> argv);

// The shared file when it exists, else the per-user file (or its older folder) that exists,
// else the per-user path; none only without a home folder.
std::optional<std::filesystem::path> resolve_data_path();

// "native-host.log" beside the data file; none only without a home folder.
std::optional<std::filesystem::path> host_log_path();
// One line of the host log, then the same on standard error.
void log_to_file(std::string_view message);
// The form in which a message enters the log: control characters escaped, cut after about
// kLogMessageLimit bytes.
std::string loggable(std::string_view message);

// Derives nothing: writes one frame to `fd` and logs it. False when the frame could not be
// written, which ends the host.
bool send_payload(int fd, const Payload& payload);

// Each starts one detached thread; std::system_error when it cannot be started.
void spawn_file_watcher(std::filesystem::path path, EventSender tx,
                        std::chrono::milliseconds interval = kWatchInterval);
void spawn_poller(EventSender tx, std::chrono::milliseconds interval = kPollInterval);
// The thread owns `fd` and closes it when it ends.
void spawn_stdin_reader(EventSender tx, int fd);

struct HostOptions {
  std::chrono::milliseconds watch_interval = kWatchInterval;
  std::chrono::milliseconds poll_interval = kPollInterval;
  int input_fd = 0;
  int output_fd = 1;
  const Clock* clock = nullptr;  // the system clock when unset
};

// The host from its first line to its end; answers the exit status.
int serve(std::span<const std::string> argv, const HostOptions& options);

// Host mode of the real process: stdout is kept for frames alone, and the process ends here.
[[noreturn]] void run(std::span<const std::string> argv);

}  // namespace zorv::native_host
