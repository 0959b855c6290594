#include "platform/shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>

namespace zorv::platform::shell {
namespace {

// A launch's message is its argument list and folder; nothing legitimate comes near this.
constexpr size_t kMaxMessage = 1 << 20;
constexpr int kReadTimeoutMs = 2000;

std::string errno_text(const std::string& step, int err) {
  return step + ": " + std::system_category().message(err);
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

socklen_t fill_address(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());  // a leading NUL: abstract
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

bool peer_is_us(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string SingleInstance::address_name(const std::filesystem::path& socket_path) {
  // One folder reached by two spellings (a link, a trailing slash) still gives one name.
  std::error_code ec;
  auto folder = std::filesystem::canonical(socket_path.parent_path(), ec);
  const std::string key = ec ? socket_path.string() : (folder / socket_path.filename()).string();
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[64];
  std::snprintf(name, sizeof name, "zorv-instance-%u-%016llx", static_cast<unsigned>(::getuid()),
                static_cast<unsigned long long>(hash));
  return name;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(
    const std::filesystem::path& socket_path, const std::vector<std::string>& args,
    Handler on_second_launch) {
  std::error_code ec;
  std::filesystem::create_directories(socket_path.parent_path(), ec);
  if (ec)
    return make_error("single instance: create " + socket_path.parent_path().string() + ": " +
                      ec.message());
  sockaddr_un addr;
  const socklen_t addr_len = fill_address(address_name(socket_path), addr);

  // Two launches at once must not both decide they are first.
  std::string lock_path = socket_path.string() + ".lock";
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return make_error(errno_text("single instance: open " + lock_path, errno));
  while (::flock(lock.get(), LOCK_EX) != 0)
    if (errno != EINTR) return make_error(errno_text("single instance: lock " + lock_path, errno));

  Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (client.get() < 0) return make_error(errno_text("single instance: socket", errno));
  if (::connect(client.get(), reinterpret_cast<sockaddr*>(&addr), addr_len) == 0) {
    if (!peer_is_us(client.get()))
      return make_error("single instance: another user's process holds the instance address");
    std::error_code cwd_ec;
    nlohmann::json message = {{"args", args},
                              {"cwd", std::filesystem::current_path(cwd_ec).string()}};
    std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.size() > kMaxMessage) text = R"({"args":[],"cwd":""})";
    if (!write_all(client.get(), text.data(), text.size()))
      return make_error(errno_text("single instance: hand over the launch", errno));
    return std::unique_ptr<SingleInstance>();
  }
  client.reset();

  // Nobody listens. An abstract address ends with the process that bound it, so none is stale.
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) return make_error(errno_text("single instance: socket", errno));
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), addr_len) != 0)
    return make_error(
        errno_text("single instance: bind the address of " + socket_path.string(), errno));
  if (::listen(listener.get(), 8) != 0)
    return make_error(errno_text("single instance: listen", errno));

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return make_error(errno_text("single instance: pipe", errno));
  return std::unique_ptr<SingleInstance>(
      new SingleInstance(listener.release(), wake[0], wake[1], std::move(on_second_launch)));
}

SingleInstance::SingleInstance(int listen_fd, int wake_read, int wake_write, Handler handler)
    : listen_fd_(listen_fd),
      wake_read_(wake_read),
      wake_write_(wake_write),
      handler_(std::move(handler)) {
  thread_ = std::thread([this] { listen_loop(); });
}

SingleInstance::~SingleInstance() {
  // One byte into the empty pipe fails only when interrupted, and without it the join never ends.
  const char byte = 0;
  while (::write(wake_write_, &byte, 1) < 0 && errno == EINTR) {
  }
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
  ::close(wake_read_);
  ::close(wake_write_);
}

void SingleInstance::listen_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    serve_one(fd);
    ::close(fd);
  }
}

void SingleInstance::serve_one(int fd) {
  // Only our own user's launches count.
  if (!peer_is_us(fd)) return;

  std::string text;
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, kReadTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kMaxMessage) return;
  }
  auto message = nlohmann::json::parse(text, nullptr, false);
  std::vector<std::string> args;
  std::string cwd;
  if (message.is_object()) {
    if (auto it = message.find("args"); it != message.end() && it->is_array())
      for (const auto& a : *it)
        if (a.is_string()) args.push_back(a.get<std::string>());
    if (auto it = message.find("cwd"); it != message.end() && it->is_string())
      cwd = it->get<std::string>();
  }
  if (handler_) handler_(std::move(args), std::move(cwd));
}

}  // namespace zorv::platform::shell
