#include "ortavo-ipc/frame.hpp"

#include <limits>

namespace ortavo::ipc {

namespace {
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
}  // namespace

std::string frame_error_display(const FrameError& error) {
    return std::visit(Overload{
                          [](const IncomingTooLarge& e) {
                              return "incoming frame announces " + std::to_string(e.len) + " bytes, above the " +
                                     std::to_string(e.limit) + " byte limit";
                          },
                          [](const IncomingEmpty&) { return std::string("incoming frame is empty"); },
                          [](const Truncated& e) { return std::string("stream ended inside a frame ") + e.at; },
                          [](const OutgoingTooLarge& e) {
                              return "outgoing frame of " + std::to_string(e.len) + " bytes exceeds the " +
                                     std::to_string(e.limit) + " byte limit";
                          },
                          [](const OutgoingEmpty&) { return std::string("refusing to write an empty frame"); },
                          [](const FrameIo& e) { return e.error.text; },
                      },
                      error);
}

io::IoError io_error_of(const std::error_code& ec) {
    if (ec.category() == asio::error::get_system_category() || ec.category() == std::system_category() ||
        ec.category() == std::generic_category())
        return platform::pipe_io_error(ec.value());
    if (ec == asio::error::eof) return io::of_kind(io::IoKind::unexpected_eof);
    return io::IoError{io::IoKind::other, std::nullopt, ec.message()};
}

bool is_peer_gone(const io::IoError& error) {
    if (error.windows_code) {
        auto code = *error.windows_code;
        if (code == 109 || code == 232 || code == 233) return true;
    }
    switch (error.kind) {
        case io::IoKind::connection_reset:
        case io::IoKind::connection_aborted:
        case io::IoKind::broken_pipe:
        case io::IoKind::unexpected_eof: return true;
        default: return false;
    }
}

std::expected<std::string, FrameError> encode_frame(std::string_view body, std::size_t limit) {
    const std::size_t n = body.size();
    if (n == 0) return std::unexpected(FrameError(OutgoingEmpty{}));
    if (n > limit || n > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(FrameError(OutgoingTooLarge{n, limit}));
    std::string frame;
    frame.reserve(n + 4);
    frame.push_back(static_cast<char>((n >> 24) & 0xFF));
    frame.push_back(static_cast<char>((n >> 16) & 0xFF));
    frame.push_back(static_cast<char>((n >> 8) & 0xFF));
    frame.push_back(static_cast<char>(n & 0xFF));
    frame.append(body);
    return frame;
}

std::expected<std::uint32_t, FrameError> check_incoming_length(const std::array<unsigned char, 4>& prefix,
                                                               std::size_t limit) {
    const std::uint32_t len = (std::uint32_t{prefix[0]} << 24) | (std::uint32_t{prefix[1]} << 16) |
                              (std::uint32_t{prefix[2]} << 8) | std::uint32_t{prefix[3]};
    if (len == 0) return std::unexpected(FrameError(IncomingEmpty{}));
    if (len > limit) return std::unexpected(FrameError(IncomingTooLarge{len, limit}));
    return len;
}

}  // namespace ortavo::ipc
