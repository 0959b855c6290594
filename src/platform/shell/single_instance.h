// One running desktop application per user: the first launch listens on a Unix socket, a later
// launch hands its arguments and working folder to it and ends. The socket's address is derived
// from a path, which also holds the lock (the path plus ".lock") that orders launches at once.
#pragma once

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
  // handler runs on the listener's thread.
  static Result<std::unique_ptr<SingleInstance>> acquire(const std::filesystem::path& socket_path,
                                                         const std::vector<std::string>& args,
                                                         Handler on_second_launch);
  // The abstract socket name (Linux) for the path: it fits whatever the folder's length. Any
  // user may bind any such name, so both ends check that the peer is the same user.
  static std::string address_name(const std::filesystem::path& socket_path);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance(int listen_fd, int wake_read, int wake_write, Handler handler);
  void listen_loop();
  void serve_one(int fd);

  int listen_fd_;
  int wake_read_;
  int wake_write_;
  Handler handler_;
  std::thread thread_;
};

}  // namespace zorv::platform::shell
