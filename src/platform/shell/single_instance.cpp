#include "platform/shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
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
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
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

std::mutex& connect_mutex() {
  static std::mutex m;
  return m;
}

ConnectCall& connect_hook() {
  static ConnectCall call;
  return call;
}

int connect_once(int fd, const sockaddr_un& addr, socklen_t len) {
  ConnectCall hook;
  {
    std::lock_guard lock(connect_mutex());
    hook = connect_hook();
  }
  const auto* a = reinterpret_cast<const sockaddr*>(&addr);
  return hook ? hook(fd, a, len) : ::connect(fd, a, len);
}

socklen_t abstract_address(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());  // a leading NUL: abstract
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// A socket file's address, or nothing when the path is too long to be one.
std::optional<socklen_t> file_address(const std::filesystem::path& path, sockaddr_un& addr) {
  const std::string& p = path.native();
  if (p.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, p.data(), p.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + p.size() + 1);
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

// A descriptor connected to whoever listens at the address, or -1 with the reason in `err`.
int dial(const sockaddr_un& addr, socklen_t len, int& err) {
  for (;;) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
      err = errno;
      return -1;
    }
    if (connect_once(fd.get(), addr, len) == 0) return fd.release();
    err = errno;
    // A signal is no answer: ask again, on a fresh socket, as the interrupted one may still be
    // on its way.
    if (err != EINTR) return -1;
  }
}

Status hand_over(int fd, const std::vector<std::string>& args) {
  std::error_code cwd_ec;
  nlohmann::json message = {{"args", args},
                            {"cwd", std::filesystem::current_path(cwd_ec).string()}};
  std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.size() > kMaxMessage) text = R"({"args":[],"cwd":""})";
  if (!write_all(fd, text.data(), text.size()))
    return make_error(errno_text("single instance: hand over the launch", errno));
  return ok_status();
}

// A listening socket at the address, or -1 with errno set.
int listen_at(const sockaddr_un& addr, socklen_t len) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return -1;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), len) != 0 ||
      ::listen(fd.get(), 8) != 0)
    return -1;
  return fd.release();
}

std::string path_hash(const std::filesystem::path& socket_path) {
  // One folder reached by two spellings (a link, a trailing slash) still gives one name, and so
  // does a folder before and after it is made.
  std::error_code ec;
  auto folder = std::filesystem::weakly_canonical(socket_path.parent_path(), ec);
  const std::string key = ec ? socket_path.string() : (folder / socket_path.filename()).string();
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

struct Folder {
  std::filesystem::path dir;
  bool ours_to_make;
};

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value && value[0] == '/') return std::filesystem::path(value);
  return std::nullopt;
}

// Where a private meeting place may be, in order of preference.
std::vector<Folder> private_folders() {
  const std::string own = "zorv-block-" + std::to_string(::getuid());
  std::vector<Folder> out;
  if (auto run = absolute_env("XDG_RUNTIME_DIR")) out.push_back({*run, false});
  out.push_back({absolute_env("TMPDIR").value_or("/tmp") / own, true});
  // Another user may have taken the name under the shared temporary folder first.
  if (auto cache = absolute_env("XDG_CACHE_HOME"))
    out.push_back({*cache / own, true});
  else if (auto home = absolute_env("HOME"))
    out.push_back({*home / ".cache" / own, true});
  return out;
}

// Only this user can enter the folder or change what is in it, and it is no link to elsewhere.
bool is_private(const std::filesystem::path& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

bool make_private(const Folder& folder) {
  if (folder.ours_to_make && ::mkdir(folder.dir.c_str(), 0700) != 0 && errno == ENOENT) {
    ::mkdir(folder.dir.parent_path().c_str(), 0700);  // a cache folder not made yet
    ::mkdir(folder.dir.c_str(), 0700);
  }
  return is_private(folder.dir);
}

}  // namespace

std::string SingleInstance::address_name(const std::filesystem::path& socket_path) {
  return "zorv-instance-" + std::to_string(::getuid()) + "-" + path_hash(socket_path);
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(
    const std::filesystem::path& socket_path, const std::vector<std::string>& args,
    Handler on_second_launch) {
  const std::string base = "zorv-instance-" + path_hash(socket_path);
  const std::string socket_name = base + ".sock";
  const std::vector<Folder> folders = private_folders();

  // Where this launch listens if it is the first: the first private folder that can be had.
  std::optional<std::filesystem::path> own_socket;
  for (const auto& folder : folders) {
    sockaddr_un unused;
    if (file_address(folder.dir / socket_name, unused) && make_private(folder)) {
      own_socket = folder.dir / socket_name;
      break;
    }
  }

  // Two launches at once must not both decide they are first. Only without a private folder
  // does the lock sit beside the guarded path.
  std::filesystem::path lock_path;
  if (own_socket) {
    lock_path = own_socket->parent_path() / (base + ".lock");
  } else {
    std::error_code ec;
    std::filesystem::create_directories(socket_path.parent_path(), ec);
    if (ec)
      return make_error("single instance: create " + socket_path.parent_path().string() + ": " +
                        ec.message());
    lock_path = socket_path.string() + ".lock";
  }
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0)
    return make_error(errno_text("single instance: open " + lock_path.string(), errno));
  while (::flock(lock.get(), LOCK_EX) != 0)
    if (errno != EINTR)
      return make_error(errno_text("single instance: lock " + lock_path.string(), errno));

  // The running instance may have listened elsewhere (a launch whose surroundings named other
  // folders), so every private folder is asked, then the abstract name.
  bool own_socket_stale = false;
  for (const auto& folder : folders) {
    const auto path = folder.dir / socket_name;
    sockaddr_un addr;
    const auto len = file_address(path, addr);
    if (!len || !is_private(folder.dir)) continue;
    int err = 0;
    Fd client(dial(addr, *len, err));
    if (client.get() < 0) {
      if (path == own_socket && err == ECONNREFUSED) own_socket_stale = true;
      continue;
    }
    if (!peer_is_us(client.get())) continue;
    if (auto handed = hand_over(client.get(), args); !handed) return make_error(handed.error());
    return std::unique_ptr<SingleInstance>();
  }
  sockaddr_un abstract;
  const socklen_t abstract_len = abstract_address(address_name(socket_path), abstract);
  {
    int err = 0;
    Fd client(dial(abstract, abstract_len, err));
    // Anyone may bind the name: another user's listener gets nothing and takes no launch.
    if (client.get() >= 0 && peer_is_us(client.get())) {
      if (auto handed = hand_over(client.get(), args); !handed) return make_error(handed.error());
      return std::unique_ptr<SingleInstance>();
    }
  }

  // Nobody of ours listens. Under the lock, a socket file nobody answers at is what an ended
  // instance left; an abstract address ends with the process that bound it.
  std::vector<Fd> listeners;
  int bind_errno = 0;
  if (own_socket) {
    struct stat st {};
    if (own_socket_stale && ::lstat(own_socket->c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
      ::unlink(own_socket->c_str());
    sockaddr_un addr;
    const socklen_t len = *file_address(*own_socket, addr);
    if (Fd fd(listen_at(addr, len)); fd.get() >= 0)
      listeners.push_back(std::move(fd));
    else
      bind_errno = errno;
  }
  if (Fd fd(listen_at(abstract, abstract_len)); fd.get() >= 0)
    listeners.push_back(std::move(fd));
  else if (!own_socket)
    bind_errno = errno;
  if (listeners.empty())
    return make_error(
        errno_text("single instance: bind the address of " + socket_path.string(), bind_errno));

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return make_error(errno_text("single instance: pipe", errno));
  std::vector<int> fds;
  for (auto& l : listeners) fds.push_back(l.release());
  return std::unique_ptr<SingleInstance>(
      new SingleInstance(std::move(fds), wake[0], wake[1], std::move(on_second_launch)));
}

SingleInstance::SingleInstance(std::vector<int> listen_fds, int wake_read, int wake_write,
                               Handler handler)
    : listen_fds_(std::move(listen_fds)),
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
  for (int fd : listen_fds_) ::close(fd);
  ::close(wake_read_);
  ::close(wake_write_);
}

void SingleInstance::listen_loop() {
  std::vector<pollfd> fds;
  for (int fd : listen_fds_) fds.push_back({fd, POLLIN, 0});
  fds.push_back({wake_read_, POLLIN, 0});
  for (;;) {
    for (auto& p : fds) p.revents = 0;
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds.back().revents) return;
    for (size_t i = 0; i + 1 < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      serve_one(fd);
      ::close(fd);
    }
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

void set_instance_connect_for_tests(ConnectCall call) {
  std::lock_guard lock(connect_mutex());
  connect_hook() = std::move(call);
}

}  // namespace zorv::platform::shell
