#include "tools/dev-engine/listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ortavo::dev_engine {

std::expected<std::unique_ptr<LoopbackListener>, std::string> LoopbackListener::open(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        std::string error = std::strerror(errno);
        ::close(fd);
        return std::unexpected("127.0.0.1:" + std::to_string(port) + ": " + error);
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return std::unique_ptr<LoopbackListener>(new LoopbackListener(fd, ntohs(address.sin_port)));
}

LoopbackListener::LoopbackListener(int descriptor, std::uint16_t port)
    : descriptor_(descriptor), port_(port), acceptor_([this] { accept_loop(); }) {}

LoopbackListener::~LoopbackListener() {
    // Shutting the socket down ends the accept that the thread waits in.
    ::shutdown(descriptor_, SHUT_RDWR);
    acceptor_.join();
    ::close(descriptor_);
}

void LoopbackListener::accept_loop() {
    for (;;) {
        const int connection = ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            ::close(connection);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
    }
}

}  // namespace ortavo::dev_engine
