// The pipe client against the dev engine, next to the floor this machine
// sets: (a) the round trip of one small request, beside a raw socket
// ping-pong of the same frame bytes, and their ratio; (b) events per second
// relayed from the engine to the owner's channel.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <chrono>
#include <string>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <benchmark/benchmark.h>

#include "ortavo-ipc/client.hpp"
#include "tools/dev-engine/client_runtime.hpp"
#include "tests/support/scratch.hpp"
#include "tools/dev-engine/server.hpp"

namespace {

namespace engine = ortavo::dev_engine;
namespace ipc = ortavo::ipc;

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
    bool ok = listen ? ::bind(fd, raw, sizeof(address)) == 0 && ::listen(fd, 1) == 0
                     : ::connect(fd, raw, sizeof(address)) == 0;
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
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

    bool round_trip() { return write_all(fd_, request_) && read_frame(fd_, body_); }

    // Nanoseconds per round trip over `count` of them.
    double measure(int count) {
        auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            if (!round_trip()) return 0;
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count() / count;
    }

private:
    test_support::ScratchFolder dir_;
    int listener_ = -1;
    int fd_ = -1;
    std::thread echo_;
    const std::string request_ = framed(request_body);
    std::string body_;
};

void BM_RawPingPong(benchmark::State& state) {
    RawPeer raw;
    for (auto _ : state) {
        if (!raw.round_trip()) {
            state.SkipWithError("the raw peer went away");
            break;
        }
    }
}
BENCHMARK(BM_RawPingPong)->UseRealTime();

// The engine and a client on a runtime of two threads.
class ClientRig {
public:
    ClientRig(engine::Script script, std::size_t owner_capacity) : runtime_(2) {
        auto started = engine::DevEngine::start({dir_.path(), std::move(script)});
        if (!started) return;
        engine_ = std::move(*started);
        ipc::ClientConfig config = ipc::default_client_config();
        config.pipe_path = engine_->socket_path().string();
        runtime_.start_client(config, owner_capacity);
    }

    // Waits for the hello and the subscription.
    bool ready() {
        while (engine_) {
            auto event = runtime_.next_event(std::chrono::seconds(10));
            if (!event) return false;
            if (std::holds_alternative<ipc::client_event::Subscribed>(*event)) return true;
        }
        return false;
    }

    engine::ClientRuntime& runtime() { return runtime_; }

private:
    test_support::ScratchFolder dir_;
    engine::ClientRuntime runtime_;
    std::unique_ptr<engine::DevEngine> engine_;  // stopped before the runtime
};

// `count` requests one after the other, from a coroutine on the client's
// runtime as the interface's commands make them; false at the first failure.
asio::awaitable<bool> ping_in_turn(const ipc::ServiceClient& client, int count) {
    for (int i = 0; i < count; ++i) {
        std::string op = "ping";
        ortavo::json::Value params = ortavo::json::Value::object();
        auto answer = co_await ipc::client_request(client, std::move(op), std::move(params));
        if (!answer) co_return false;
    }
    co_return true;
}

// Prints, beside its own time, the raw ping-pong's time measured just before
// on the same machine, and the ratio of the two (aim: at most 2.5). Requests
// go in batches from the client's runtime, so the figure is the client's own
// round trip, not a hand-off from the benchmark's thread to the runtime.
void BM_ClientRoundTrip(benchmark::State& state) {
    const double raw_ns = RawPeer().measure(20000);
    engine::ConnectionScript connection{engine::handshake(), {engine::Rule{"ping", engine::accepted(), {}}}};
    ClientRig rig(engine::Script{{connection}}, 512);
    if (!rig.ready()) {
        state.SkipWithError("the link did not come up");
        return;
    }
    constexpr int batch = 1000;
    std::int64_t done = 0;
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!asio::co_spawn(rig.runtime().io(), ping_in_turn(rig.runtime().client(), batch), asio::use_future).get()) {
            state.SkipWithError("the request failed");
            break;
        }
        done += batch;
    }
    const double client_ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count() /
        static_cast<double>(std::max<std::int64_t>(done, 1));
    state.counters["raw_ns"] = raw_ns;
    state.counters["client_ns"] = client_ns;
    state.counters["ratio"] = raw_ns > 0 ? client_ns / raw_ns : 0;
}
BENCHMARK(BM_ClientRoundTrip)->UseRealTime();

// Events arrive in an endless stream; each iteration takes a batch of them
// off the owner's channel.
void BM_EventRelay(benchmark::State& state) {
    constexpr std::uint64_t batch = 10000;
    engine::ConnectionScript connection{engine::handshake()};
    connection.steps.push_back(engine::SendEvents{"traffic", 1, std::uint64_t(1) << 62, engine::Json{{"up", 1}}});
    ClientRig rig(engine::Script{{connection}}, 512);
    if (!rig.ready()) {
        state.SkipWithError("the link did not come up");
        return;
    }
    std::uint64_t expected = 1;
    for (auto _ : state) {
        bool in_order = asio::co_spawn(
                            rig.runtime().io(),
                            [&]() -> asio::awaitable<bool> {
                                for (std::uint64_t i = 0; i < batch; ++i) {
                                    auto event = co_await rig.runtime().events().receive();
                                    auto* relayed = event ? std::get_if<ipc::client_event::Event>(&*event) : nullptr;
                                    if (!relayed || relayed->event.seq != expected++) co_return false;
                                }
                                co_return true;
                            },
                            asio::use_future)
                            .get();
        if (!in_order) {
            state.SkipWithError("an event was lost or out of order");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
}
BENCHMARK(BM_EventRelay)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
