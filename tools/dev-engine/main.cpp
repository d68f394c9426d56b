// ortavo-dev-engine [--socket-dir DIR] [--script FILE | --demo [--data FILE]] [--connection-mode MODE]
// Serves the control socket until SIGINT or SIGTERM.
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "tools/dev-engine/default_ops.hpp"
#include "tools/dev-engine/demo/demo_state.hpp"
#include "tools/dev-engine/server.hpp"

namespace {

constexpr const char* usage =
    "usage: ortavo-dev-engine [--socket-dir DIR] [--script FILE | --demo [--data FILE]]"
    " [--connection-mode tun|system_proxy|local_proxy]\n";

// The folder the client looks in, so both find each other without options.
std::filesystem::path default_socket_dir() {
    const char* dir = std::getenv("ORTAVO_PIPE_DIR");
    return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/run/ortavo");
}

}  // namespace

int main(int argc, char** argv) {
    namespace engine = ortavo::dev_engine;
    // Without a script the engine keeps a live state: a tunnel to start and stop, a connection mode, and the
    // first reads the interface makes.
    std::string mode = "tun";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--connection-mode") mode = argv[i + 1];
    engine::EngineOptions options{default_socket_dir(),
                                  engine::Script{{engine::live_connection(
                                      std::make_shared<engine::DefaultOperations>(engine::DefaultTiming{}, mode))}}};
    bool demo = false;
    std::filesystem::path data_file = engine::demo::default_data_file(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            return 0;
        }
        if (arg == "--connection-mode" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            if (value != "tun" && value != "system_proxy" && value != "local_proxy") {
                std::cerr << usage;
                return 2;
            }
            continue;
        }
        if (arg == "--demo") {
            demo = true;
            continue;
        }
        if (arg == "--data" && i + 1 < argc) {
            data_file = argv[++i];
            continue;
        }
        if ((arg == "--socket-dir" || arg == "--script") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--socket-dir") {
                options.socket_dir = value;
                continue;
            }
            std::ifstream file(value, std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            if (!file) {
                std::cerr << "ortavo-dev-engine: could not read " << value << "\n";
                return 2;
            }
            auto script = engine::parse_script(text.str());
            if (!script) {
                std::cerr << "ortavo-dev-engine: " << value << ": " << script.error() << "\n";
                return 2;
            }
            options.script = std::move(*script);
            continue;
        }
        std::cerr << usage;
        return 2;
    }

    if (demo) {
        auto operations = engine::demo::DemoOperations::load(data_file);
        if (!operations) {
            std::cerr << "ortavo-dev-engine: " << operations.error() << "\n";
            return 2;
        }
        options.script = engine::Script{{engine::demo::demo_connection(std::move(*operations))}};
    }

    // Blocked before the engine's thread starts, so that only sigwait sees them;
    // a client that hangs up mid-write must not kill the engine either.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    auto started = engine::DevEngine::start(std::move(options));
    if (!started) {
        std::cerr << "ortavo-dev-engine: " << started.error().text() << "\n";
        return 1;
    }
    std::cout << "ortavo-dev-engine listening on " << (*started)->socket_path().string() << std::endl;
    int received = 0;
    sigwait(&stop_signals, &received);
    (*started)->stop();
    return 0;
}
