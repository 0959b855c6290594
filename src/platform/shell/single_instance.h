// One running desktop application per user: the first launch listens, a later launch hands its
// arguments and working folder to it and ends. Both meet at a socket in a folder only the user can
// enter and write (XDG_RUNTIME_DIR, else one made for the purpose under the temporary folder or
// the cache), whose lock orders launches at once. An abstract socket name is an extra meeting
// place, used only when the peer there is the same user: anyone may bind any such name first.
// Each guarded path (the data folder's socket path) names an instance of its own.
#pragma once

#include <sys/socket.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/result.h"

namespace zorv::platform::shell {

class SingleInstance {
 public:
  using Handler = std::function<void(std::vector<std::string> args, std::string cwd)>;

  // The running instance's listener, or nullptr when another instance took this launch. The
  // handler runs on the listener's thread. Nothing is written at `socket_path` or beside it
  // unless no private folder can be had.
  static Result<std::unique_ptr<SingleInstance>> acquire(const std::filesystem::path& socket_path,
                                                         const std::vector<std::string>& args,
                                                         Handler on_second_launch);
  // The abstract socket name (Linux) for the path: it fits whatever the folder's length.
  static std::string address_name(const std::filesystem::path& socket_path);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance(std::vector<int> listen_fds, int wake_read, int wake_write, Handler handler);
  void listen_loop();
  void serve_one(int fd);

  std::vector<int> listen_fds_;
  int wake_read_;
  int wake_write_;
  Handler handler_;
  std::thread thread_;
};

// Test seam: when set, stands in for connect(2) wherever a launch looks for a running instance.
using ConnectCall = std::function<int(int fd, const sockaddr* addr, socklen_t len)>;
void set_instance_connect_for_tests(ConnectCall call);

}  // namespace zorv::platform::shell
