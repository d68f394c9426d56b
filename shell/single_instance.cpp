#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace ortavo::shell {
namespace {

// A launch on the wire: u32 argument count, then each argument and the folder as u32 length and bytes, all
// little-endian. The first answers one byte once it has taken the launch.
constexpr std::uint32_t max_message = 1u << 20;
constexpr char ack = 1;
// Each peer has this long to send its whole launch, whatever the others do meanwhile.
constexpr int read_timeout_ms = 2000;
// Peers served at once; a newer one pushes out the oldest, so idle connections cannot lock later launches out.
constexpr std::size_t max_peers = 16;

ShellError os_error(std::string_view what) { return ShellError{std::string(what) + ": " + std::strerror(errno)}; }

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

std::string encode(const SecondLaunch& launch) {
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(launch.args.size()));
  for (const auto& arg : launch.args) {
    put_u32(out, static_cast<std::uint32_t>(arg.size()));
    out += arg;
  }
  put_u32(out, static_cast<std::uint32_t>(launch.cwd.size()));
  out += launch.cwd;
  return out;
}

// Reads exactly `size` bytes, waiting at most read_timeout_ms for each piece: a first that stalls is given up.
bool read_exact(int fd, char* data, std::size_t size) {
  while (size > 0) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, read_timeout_ms) <= 0) return false;
    const auto got = ::read(fd, data, size);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      return false;
    }
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const auto sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

enum class Decoded { complete, incomplete, invalid };

// Decodes a whole launch from the bytes a peer has sent so far.
Decoded decode(std::string_view bytes, SecondLaunch& launch) {
  std::uint32_t budget = max_message;
  const auto read_u32 = [&](std::uint32_t& value) {
    if (bytes.size() < 4) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    value = b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
    bytes.remove_prefix(4);
    return true;
  };
  // false with `invalid` set: the text can never fit; false without: more bytes are needed.
  bool invalid = false;
  const auto read_text = [&](std::string& text) {
    std::uint32_t size = 0;
    if (!read_u32(size)) return false;
    if (size > budget) return !(invalid = true);
    budget -= size;
    if (bytes.size() < size) return false;
    text.assign(bytes.substr(0, size));
    bytes.remove_prefix(size);
    return true;
  };
  std::uint32_t count = 0;
  if (!read_u32(count)) return Decoded::incomplete;
  if (count > max_message / 4) return Decoded::invalid;
  launch.args.assign(count, {});
  for (auto& arg : launch.args)
    if (!read_text(arg)) return invalid ? Decoded::invalid : Decoded::incomplete;
  if (!read_text(launch.cwd)) return invalid ? Decoded::invalid : Decoded::incomplete;
  return Decoded::complete;
}

uid_t peer_uid(int connection) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return static_cast<uid_t>(-1);
  return peer.uid;
}

// A folder for the lock and socket must be ours alone: another user who may write there could stand in as
// the first instance and receive our command lines.
Result<std::filesystem::path> private_folder(const std::filesystem::path& dir) {
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0) return std::unexpected(os_error("cannot inspect " + dir.string()));
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 022) != 0)
    return std::unexpected(ShellError{dir.string() + " is not a private folder of this user"});
  return dir;
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto& text = path.native();
  if (text.size() >= sizeof(address.sun_path))
    return std::unexpected(ShellError{"the single-instance socket path is too long: " + text});
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

std::string current_dir() {
  std::error_code error;
  auto dir = std::filesystem::current_path(error);
  return error ? std::string() : dir.string();
}

}  // namespace

Result<std::filesystem::path> default_runtime_dir() {
  // A runtime folder that is not ours alone is passed over for the private one in /tmp.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
    if (auto dir = private_folder(runtime)) return dir;
  const auto dir = std::filesystem::path("/tmp") / ("ortavo-" + std::to_string(getuid()));
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(os_error("cannot create " + dir.string()));
  auto checked = private_folder(dir);
  // /tmp is shared: others may not even enter our folder there.
  struct stat info {};
  if (checked && (lstat(dir.c_str(), &info) != 0 || (info.st_mode & 077) != 0))
    return std::unexpected(ShellError{dir.string() + " is not a private folder of this user"});
  return checked;
}

SingleInstance::SingleInstance(SingleInstanceOptions options, SecondInstanceHandler on_second_instance)
    : options_(std::move(options)), on_second_instance_(std::move(on_second_instance)) {}

SingleInstance::~SingleInstance() { stop(); }

Result<void> SingleInstance::start(Application& app) {
  auto role = acquire([&app](std::function<void()> work) { (void)app.run_on_main(std::move(work)); });
  const auto end = [this](int code) {
    if (options_.exit)
      options_.exit(code);
    else
      std::exit(code);
  };
  if (!role) {
    // Another instance runs but did not take our command line: a second interface is never the answer.
    if (handing_over_) {
      std::fprintf(stderr, "%s\n", role.error().text.c_str());
      end(1);
    }
    return std::unexpected(role.error());
  }
  if (*role == Role::forwarded) end(0);
  return {};
}

Result<SingleInstance::Role> SingleInstance::acquire(std::function<void(std::function<void()>)> post) {
  post_ = std::move(post);
  if (options_.runtime_dir.empty()) {
    auto dir = default_runtime_dir();
    if (!dir) return std::unexpected(dir.error());
    dir_ = *dir;
  } else {
    dir_ = options_.runtime_dir;
  }
  const auto socket_path = dir_ / (options_.name + ".sock");
  const auto deadline = std::chrono::steady_clock::now() + options_.connect_wait;
  for (;;) {
    auto primary = try_primary();
    if (!primary) return std::unexpected(primary.error());
    if (*primary == Role::primary) return Role::primary;
    handing_over_ = true;
    // Race: the first may hold the lock but not listen yet, or be ending; try again until the deadline.
    auto delivered = forward(socket_path);
    if (!delivered) return std::unexpected(delivered.error());
    if (*delivered) return Role::forwarded;
    if (std::chrono::steady_clock::now() >= deadline)
      return std::unexpected(ShellError{"the running instance did not take the command line"});
    std::this_thread::sleep_for(options_.retry_interval);
  }
}

// Answers primary once the lock is held and the socket listens; forwarded when another process holds the lock.
Result<SingleInstance::Role> SingleInstance::try_primary() {
  const auto lock_path = dir_ / (options_.name + ".lock");
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(os_error("cannot open " + lock_path.string()));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    auto error = os_error("cannot lock " + lock_path.string());
    ::close(fd);
    if (held) return Role::forwarded;
    return std::unexpected(std::move(error));
  }

  const auto socket_path = dir_ / (options_.name + ".sock");
  auto address = socket_address(socket_path);
  if (!address) {
    ::close(fd);
    return std::unexpected(address.error());
  }
  // Holding the lock makes any socket file left there a dead one of an earlier process.
  ::unlink(socket_path.c_str());
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int wake = ::eventfd(0, EFD_CLOEXEC);
  const auto fail = [&](std::string_view what) {
    auto error = os_error(what);
    if (listener >= 0) ::close(listener);
    if (wake >= 0) ::close(wake);
    ::close(fd);
    return std::unexpected(std::move(error));
  };
  if (listener < 0 || wake < 0) return fail("cannot create the single-instance socket");
  const mode_t old_mask = ::umask(0177);
  const int bound = ::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
  ::umask(old_mask);
  if (bound != 0) return fail("cannot bind " + socket_path.string());
  if (::listen(listener, 8) != 0) return fail("cannot listen on " + socket_path.string());

  lock_fd_ = fd;
  listen_fd_ = listener;
  wake_fd_ = wake;
  listener_ = std::thread([this] { listen_loop(); });
  return Role::primary;
}

Result<bool> SingleInstance::forward(const std::filesystem::path& socket_path) {
  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(os_error("cannot create a socket"));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
    ::close(fd);
    return false;
  }
  // The command line may carry a deep link with its token: it goes to no other user's process.
  if (peer_uid(fd) != ::getuid()) {
    ::close(fd);
    return std::unexpected(ShellError{"the running instance belongs to another user: " + socket_path.string()});
  }
  const auto message = encode(SecondLaunch{options_.args, current_dir()});
  char answer = 0;
  const bool delivered = write_all(fd, message.data(), message.size()) && read_exact(fd, &answer, 1) && answer == ack;
  ::close(fd);
  return delivered;
}

namespace {

// One peer of the listener, with its own deadline.
struct Peer {
  int fd = -1;
  std::string bytes;
  std::chrono::steady_clock::time_point deadline;
};

void drop(std::vector<Peer>& peers, std::size_t index) {
  ::close(peers[index].fd);
  peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace

void SingleInstance::listen_loop() {
  std::vector<Peer> peers;  // oldest first
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = peers.size(); i-- > 0;)
      if (peers[i].deadline <= now) drop(peers, i);
    int timeout = -1;
    for (const auto& peer : peers) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(peer.deadline - now).count();
      timeout = timeout < 0 ? int(left) : std::min(timeout, int(left));
    }
    std::vector<pollfd> ready{{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    for (const auto& peer : peers) ready.push_back({peer.fd, POLLIN, 0});
    if (::poll(ready.data(), ready.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready[1].revents != 0) break;
    // From the newest down, so that dropping one leaves the indices of the others in place.
    for (std::size_t i = peers.size(); i-- > 0;)
      if (ready[i + 2].revents != 0 && !serve(peers[i].fd, peers[i].bytes)) drop(peers, i);
    if (ready[0].revents & POLLIN) {
      for (;;) {
        const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) break;
        // Only this user's own processes may hand over a command line.
        if (peer_uid(connection) != ::getuid()) {
          ::close(connection);
          continue;
        }
        if (peers.size() >= max_peers) drop(peers, 0);
        peers.push_back(
            Peer{connection, {}, std::chrono::steady_clock::now() + std::chrono::milliseconds(read_timeout_ms)});
      }
    }
  }
  for (const auto& peer : peers) ::close(peer.fd);
}

// Reads what the peer has sent; answers false once it is done with (served, gone or broken), true while its
// launch is still incomplete.
bool SingleInstance::serve(int connection, std::string& bytes) {
  char chunk[4096];
  for (;;) {
    const auto got = ::read(connection, chunk, sizeof(chunk));
    if (got > 0) {
      bytes.append(chunk, static_cast<std::size_t>(got));
      // Every length is bounded, so a message longer than this can never decode.
      if (bytes.size() > 2 * std::size_t{max_message} + 8) return false;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    break;  // the peer closed: decode what it sent, then drop it
  }
  SecondLaunch launch;
  const auto decoded = decode(bytes, launch);
  if (decoded == Decoded::incomplete) {
    char probe;
    // Still connected and silent for now: wait for more within its deadline.
    return ::recv(connection, &probe, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  if (decoded == Decoded::invalid) return false;
  if (on_second_instance_ && post_)
    post_([handler = on_second_instance_, launch = std::move(launch)] { handler(launch); });
  (void)write_all(connection, &ack, 1);
  return false;
}

void SingleInstance::stop() {
  std::lock_guard lock(stop_mutex_);
  if (listener_.joinable()) {
    const std::uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof(one));
    listener_.join();
  }
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink((dir_ / (options_.name + ".sock")).c_str());
    listen_fd_ = -1;
  }
  if (wake_fd_ >= 0) ::close(wake_fd_), wake_fd_ = -1;
  if (lock_fd_ >= 0) ::close(lock_fd_), lock_fd_ = -1;
}

Result<void> FakeSingleInstance::start(Application& app) {
  (void)app;
  std::lock_guard lock(mutex_);
  if (start_failure_) return std::unexpected(ShellError{*start_failure_});
  started_ = true;
  return {};
}

void FakeSingleInstance::fail_start(std::string text) {
  std::lock_guard lock(mutex_);
  start_failure_ = std::move(text);
}

bool FakeSingleInstance::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

void FakeSingleInstance::deliver(const SecondLaunch& launch) {
  SecondInstanceHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = on_second_instance_;
  }
  if (handler) handler(launch);
}

}  // namespace ortavo::shell
