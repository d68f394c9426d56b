// The pipe client against the dev engine, next to the floor this machine sets, all in one run:
//   (a) the round trip of one small request through `client_request`, from a coroutine on a runtime with as
//       many threads as the interface process's, interleaved in rounds with a raw socket ping-pong of the
//       same frame bytes, every thread pinned to the same CPUs; each round's ratio, their median and spread,
//       and the context switches of each;
//   (b) events relayed from the engine to the owner's channel per second, and the allocations per event made
//       on the client's threads.
// A benchmark that prints figures; it is not a test. Run it as
//   ipc_bench [--rounds N] [--cpus FIRST-LAST] [--part trips|events]
// (default: 9 rounds, the first four CPUs this process may use, both parts; one part alone is for a profiler).
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include "ortavo-ipc/client.hpp"
#include "tests/support/scratch.hpp"
#include "tools/dev-engine/server.hpp"

namespace {

// Allocations are counted only on the client runtime's threads: the engine runs in this process too.
thread_local bool counted_thread = false;
std::atomic<std::uint64_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  if (counted_thread) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace engine = ortavo::dev_engine;
namespace ipc = ortavo::ipc;
using Clock = std::chrono::steady_clock;

// The bytes the client writes for the benchmark's request and the engine's answer.
const std::string request_body = R"({"version":1,"id":"3","op":"ping"})";
const std::string answer_body = R"({"id":"3","ok":true})";

std::string framed(const std::string& body) {
  std::string out{static_cast<char>(body.size() >> 24), static_cast<char>(body.size() >> 16),
                  static_cast<char>(body.size() >> 8), static_cast<char>(body.size())};
  return out + body;
}

bool read_all(int fd, char* out, std::size_t count) {
  while (count > 0) {
    ssize_t n = ::read(fd, out, count);
    if (n <= 0) return false;
    out += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all(int fd, const std::string& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Reads one frame into `body`; false at the end of the stream.
bool read_frame(int fd, std::string& body) {
  unsigned char prefix[4];
  if (!read_all(fd, reinterpret_cast<char*>(prefix), 4)) return false;
  body.resize((std::size_t{prefix[0]} << 24) | (prefix[1] << 16) | (prefix[2] << 8) | prefix[3]);
  return read_all(fd, body.data(), body.size());
}

int unix_socket(const std::filesystem::path& path, bool listen) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  bool ok =
      listen ? ::bind(fd, raw, sizeof(address)) == 0 && ::listen(fd, 1) == 0 : ::connect(fd, raw, sizeof(address)) == 0;
  if (!ok) {
    ::close(fd);
    return -1;
  }
  return fd;
}

double elapsed_ns(Clock::time_point begin) {
  return std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
}

// Voluntary and involuntary context switches of the whole process so far.
long context_switches() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Blocking reads and writes on both ends, one thread each: the least a round
// trip of these frames can cost here.
class RawPeer {
 public:
  RawPeer() {
    listener_ = unix_socket(dir_.path() / "raw", true);
    echo_ = std::thread([listener = listener_] {
      int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      const std::string answer = framed(answer_body);
      std::string body;
      while (read_frame(peer, body) && write_all(peer, answer)) {
      }
      ::close(peer);
    });
    fd_ = unix_socket(dir_.path() / "raw", false);
  }
  ~RawPeer() {
    ::close(fd_);
    echo_.join();
    ::close(listener_);
  }

  // Nanoseconds per round trip over `count` of them; 0 when the peer went away.
  double measure(int count) {
    auto begin = Clock::now();
    for (int i = 0; i < count; ++i)
      if (!write_all(fd_, request_) || !read_frame(fd_, body_)) return 0;
    return elapsed_ns(begin) / count;
  }

 private:
  test_support::ScratchFolder dir_;
  int listener_ = -1;
  int fd_ = -1;
  std::thread echo_;
  const std::string request_ = framed(request_body);
  std::string body_;
};

// The engine and a client on a runtime of `threads` threads set up as the interface process's, whose
// allocations are counted.
class ClientRig {
 public:
  ClientRig(engine::Script script, unsigned threads) : guard_(asio::make_work_guard(io_)) {
    for (unsigned i = 0; i < threads; ++i)
      runners_.emplace_back([this] {
        counted_thread = true;
        io_.run();
      });
    auto started = engine::DevEngine::start({dir_.path(), std::move(script)});
    if (!started) return;
    engine_ = std::move(*started);
    ipc::ClientConfig config = ipc::default_client_config();
    config.pipe_path = engine_->socket_path().string();
    auto [sender, receiver] = ortavo::async::make_channel<ipc::ClientEvent>(512);
    events_.emplace(std::move(receiver));
    started_ = ipc::client_start(io_.get_executor(), config, std::move(sender));
  }
  ~ClientRig() {
    if (started_.client) started_.task.abort();
    engine_.reset();
    events_.reset();
    guard_.reset();
    io_.stop();
    for (auto& runner : runners_) runner.join();
  }

  // Waits for the hello and the subscription.
  bool ready() {
    while (engine_) {
      auto next = asio::co_spawn(io_, events_->receive(), asio::use_future);
      if (next.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return false;
      auto event = next.get();
      if (!event) return false;
      if (std::holds_alternative<ipc::client_event::Subscribed>(*event)) return true;
    }
    return false;
  }

  // Nanoseconds per request over `count` requests made one after the other from a coroutine on the
  // client's runtime, as the interface's commands make them; 0 at the first failure.
  double round_trips(int count) {
    auto task = [this, count]() -> asio::awaitable<double> {
      const auto begin = Clock::now();
      for (int i = 0; i < count; ++i) {
        std::string op = "ping";
        ortavo::json::Value params = ortavo::json::Value::object();
        auto answer = co_await ipc::client_request(*started_.client, std::move(op), std::move(params));
        if (!answer) co_return 0.0;
      }
      co_return elapsed_ns(begin) / count;
    };
    return asio::co_spawn(io_, task(), asio::use_future).get();
  }

  // Takes `count` events off the owner's channel; their rate per second and the allocations per event, or
  // nothing when one was lost or out of order.
  struct Relay {
    double per_second;
    double allocations_per_event;
  };
  std::optional<Relay> relay(std::uint64_t count) {
    auto task = [this, count]() -> asio::awaitable<std::optional<Relay>> {
      const auto allocated = allocations.load();
      const auto begin = Clock::now();
      for (std::uint64_t i = 0; i < count; ++i) {
        auto event = co_await events_->receive();
        auto* relayed = event ? std::get_if<ipc::client_event::Event>(&*event) : nullptr;
        if (!relayed || relayed->event.seq != next_seq_++) co_return std::nullopt;
      }
      const double seconds = elapsed_ns(begin) / 1e9;
      co_return Relay{static_cast<double>(count) / seconds,
                      static_cast<double>(allocations.load() - allocated) / static_cast<double>(count)};
    };
    return asio::co_spawn(io_, task(), asio::use_future).get();
  }

 private:
  test_support::ScratchFolder dir_;
  asio::io_context io_{1};  // told to expect one thread, as the interface process's runtime is
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::thread> runners_;
  std::unique_ptr<engine::DevEngine> engine_;
  std::optional<ortavo::async::Receiver<ipc::ClientEvent>> events_;
  ipc::StartedClient started_;
  std::uint64_t next_seq_ = 1;
};

struct Spread {
  double median, low, high;
};

Spread spread_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return {0, 0, 0};
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The CPUs to pin to: FIRST-LAST, or the first four that this process may use.
std::optional<cpu_set_t> chosen_cpus(const char* wanted) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return std::nullopt;
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  if (wanted) {
    int first = 0, last = 0;
    if (std::sscanf(wanted, "%d-%d", &first, &last) != 2 || first < 0 || last < first) return std::nullopt;
    for (int cpu = first; cpu <= last && cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &chosen);
    return chosen;
  }
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < 4; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &chosen);
      ++taken;
    }
  return chosen;
}

std::string cpu_list(const cpu_set_t& set) {
  std::string out;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) out += (out.empty() ? "" : ",") + std::to_string(cpu);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 9;
  const char* cpus = nullptr;
  std::string part;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--rounds")
      rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--cpus")
      cpus = argv[i + 1];
    else if (flag == "--part")
      part = argv[i + 1];
  }
  // Pinned before any thread starts, so that every thread of the run (raw peer, engine, runtime) inherits it.
  auto pinned = chosen_cpus(cpus);
  if (!pinned || ::sched_setaffinity(0, sizeof *pinned, &*pinned) != 0) {
    std::fprintf(stderr, "ipc_bench: cannot pin to the CPUs asked for\n");
    return 2;
  }
  // The interface process's runtime: one thread per core, at least two.
  const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  std::printf("pinned to CPUs %s; client runtime of %u threads; load average %s\n", cpu_list(*pinned).c_str(), threads,
              load_average().c_str());

  if (part.empty() || part == "trips") {
    constexpr int per_round = 2000;
    RawPeer raw;
    engine::ConnectionScript connection{engine::handshake(), {engine::Rule{"ping", engine::accepted(), {}}}};
    ClientRig rig(engine::Script{{connection}}, threads);
    if (!rig.ready()) {
      std::fprintf(stderr, "ipc_bench: the link did not come up\n");
      return 1;
    }
    raw.measure(per_round);  // warm both up
    rig.round_trips(per_round);
    std::printf("\nround trip, %d requests a round (ns each; switches are the process's per round trip)\n", per_round);
    std::printf("%5s %10s %10s %8s %12s %12s\n", "round", "raw", "client", "ratio", "raw sw", "client sw");
    std::vector<double> raws, clients, ratios;
    for (int round = 0; round < rounds; ++round) {
      double raw_ns = 0, client_ns = 0, raw_switches = 0, client_switches = 0;
      // Which one goes first alternates, so that a drift of the machine's load falls on both alike.
      for (int turn = 0; turn < 2; ++turn) {
        const bool raw_turn = (turn == 0) == (round % 2 == 0);
        const long before = context_switches();
        if (raw_turn)
          raw_ns = raw.measure(per_round);
        else
          client_ns = rig.round_trips(per_round);
        const double switches = static_cast<double>(context_switches() - before) / per_round;
        (raw_turn ? raw_switches : client_switches) = switches;
      }
      if (raw_ns == 0 || client_ns == 0) {
        std::fprintf(stderr, "ipc_bench: a round trip failed\n");
        return 1;
      }
      raws.push_back(raw_ns);
      clients.push_back(client_ns);
      ratios.push_back(client_ns / raw_ns);
      std::printf("%5d %10.0f %10.0f %8.2f %12.2f %12.2f\n", round + 1, raw_ns, client_ns, client_ns / raw_ns,
                  raw_switches, client_switches);
    }
    const Spread raw_spread = spread_of(raws), client_spread = spread_of(clients), ratio = spread_of(ratios);
    std::printf("median raw %.0f ns (%.0f to %.0f), client %.0f ns (%.0f to %.0f)\n", raw_spread.median, raw_spread.low,
                raw_spread.high, client_spread.median, client_spread.low, client_spread.high);
    std::printf("ratio: median %.2f, spread %.2f to %.2f (aim: at most 1.5)\n", ratio.median, ratio.low, ratio.high);
  }

  if (part.empty() || part == "events") {
    constexpr std::uint64_t per_round = 200000;
    engine::ConnectionScript connection{engine::handshake()};
    connection.steps.push_back(engine::SendEvents{"traffic", 1, std::uint64_t(1) << 62, engine::Json{{"up", 1}}});
    ClientRig rig(engine::Script{{connection}}, threads);
    if (!rig.ready()) {
      std::fprintf(stderr, "ipc_bench: the link did not come up\n");
      return 1;
    }
    if (!rig.relay(per_round)) {  // warm up
      std::fprintf(stderr, "ipc_bench: an event was lost or out of order\n");
      return 1;
    }
    std::printf("\nevent relay, %llu events a round\n", static_cast<unsigned long long>(per_round));
    std::printf("%5s %14s %14s\n", "round", "events/s", "allocs/event");
    std::vector<double> rates, allocs;
    for (int round = 0; round < rounds; ++round) {
      auto relay = rig.relay(per_round);
      if (!relay) {
        std::fprintf(stderr, "ipc_bench: an event was lost or out of order\n");
        return 1;
      }
      rates.push_back(relay->per_second);
      allocs.push_back(relay->allocations_per_event);
      std::printf("%5d %14.0f %14.2f\n", round + 1, relay->per_second, relay->allocations_per_event);
    }
    const Spread rate = spread_of(rates), alloc = spread_of(allocs);
    std::printf("events/s: median %.0f, spread %.0f to %.0f (aim: at least 500000)\n", rate.median, rate.low,
                rate.high);
    std::printf("allocations per event on the client's threads: median %.2f\n", alloc.median);
  }
  std::printf("\nload average at the end %s\n", load_average().c_str());
  return 0;
}
