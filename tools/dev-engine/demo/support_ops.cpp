// The support desk: the engine hands out what needs the user's credentials (the chat ticket, history pages,
// upload targets, download links). Here each is asked of the support stand-in (tools/support-server) over
// its control socket, named by ORTAVO_SUPPORT_CONTROL; without one, support is not configured.
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tools/dev-engine/demo/demo_state.hpp"

namespace ortavo::dev_engine::demo {
namespace {

// The answer member that each operation fills, or leaves null beside "refused".
constexpr std::pair<const char*, const char*> support_ops[] = {
    {"support.ticket", "ticket"},
    {"support.history", "page"},
    {"support.attachmentIntent", "intent"},
    {"support.attachmentLink", "link"},
};

// One request line, one answer line; nothing when the stand-in cannot be reached or answers nonsense.
std::optional<Json> ask_stand_in(const std::string& path, const Json& request) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::optional<Json> answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string line = request.dump() + "\n";
        std::string reply;
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
            char buffer[4096];
            while (reply.find('\n') == std::string::npos) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                reply.append(buffer, static_cast<std::size_t>(got));
            }
        }
        if (const auto end = reply.find('\n'); end != std::string::npos) {
            Json parsed = Json::parse(reply.substr(0, end), nullptr, false);
            if (parsed.is_object()) answer = std::move(parsed);
        }
    }
    ::close(fd);
    return answer;
}

Answered not_given(const char* member, std::string_view refusal) {
    return ok(Json{{member, nullptr}, {"refused", refusal}});
}

}  // namespace

void add_support_ops(OpTable& table) {
    for (const auto& [op, member] : support_ops) {
        table[op] = [op = std::string(op), member](DemoState& s, const Json& request) {
            const char* control = std::getenv("ORTAVO_SUPPORT_CONTROL");
            if (control == nullptr || *control == '\0') return not_given(member, "support_not_configured");
            if (!s.signed_in_locked()) return not_given(member, "unauthorized");
            Json params = request;
            params.erase("op");
            for (const char* envelope : {"id", "version"}) params.erase(envelope);
            const auto answer = ask_stand_in(
                control,
                Json{{"op", op}, {"account", s.data.at("account").value("email", "")}, {"params", std::move(params)}});
            if (!answer) return not_given(member, "upstream_unreachable");
            if (answer->contains("error")) return not_given(member, answer->value("error", "upstream_unreachable"));
            return ok(*answer);
        };
    }
}

}  // namespace ortavo::dev_engine::demo
