// Frames on the control pipe: a four-byte big-endian length (1 or more)
// followed by that many bytes of UTF-8 JSON, in both directions.
//
// The codec reads and writes single frames on any Asio byte stream (the
// client's pipe halves, the dev engine's sockets) and does not look inside
// the JSON. Sizes are refused before anything is written or allocated.
#pragma once

#include "common/io_error.hpp"
#include "platform/pipe.hpp"

#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ortavo::ipc {

// Body limits of the two directions; a length equal to the limit is allowed.
inline constexpr std::size_t client_frame_limit = 262144;   // client to engine
inline constexpr std::size_t engine_frame_limit = 1048576;  // engine to client

struct IncomingTooLarge {
    std::uint32_t len;
    std::size_t limit;
};
struct IncomingEmpty {};
struct Truncated {
    const char* at;  // "length prefix" or "body"
};
struct OutgoingTooLarge {
    std::size_t len;
    std::size_t limit;
};
struct OutgoingEmpty {};
struct FrameIo {
    io::IoError error;
};

using FrameError = std::variant<IncomingTooLarge, IncomingEmpty, Truncated, OutgoingTooLarge, OutgoingEmpty, FrameIo>;

std::string frame_error_display(const FrameError&);

// True when the error means the engine's end of the pipe is gone.
bool is_peer_gone(const io::IoError&);

// The whole frame (prefix and body) for `body`, or the size error; nothing
// is produced for a refused body.
std::expected<std::string, FrameError> encode_frame(std::string_view body, std::size_t limit);

// Checks an announced length against the limit before anything is allocated.
std::expected<std::uint32_t, FrameError> check_incoming_length(const std::array<unsigned char, 4>& prefix,
                                                               std::size_t limit);

// An error of the async runtime as an IoError, system errors mapped by the
// platform layer.
io::IoError io_error_of(const std::error_code& ec);

// Reads until `buffer` is full or the stream ends; the count is short only at
// the end of the stream. A broken pipe (the engine closed its end) counts as
// the end of the stream.
template <typename Stream>
asio::awaitable<std::expected<std::size_t, io::IoError>> read_exact_pipe(Stream& stream, asio::mutable_buffer buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        std::error_code ec;
        std::size_t n = co_await stream.async_read_some(asio::buffer(buffer + filled),
                                                        asio::redirect_error(asio::use_awaitable, ec));
        filled += n;
        if (ec == asio::error::eof) break;
        if (ec) {
            io::IoError error = io_error_of(ec);
            if (error.windows_code == 109u) break;
            co_return std::unexpected(std::move(error));
        }
        if (n == 0) break;
    }
    co_return filled;
}

// One frame body, or nothing when the stream ended cleanly before a frame.
// After a failure the stream position is undefined: callers end the connection.
template <typename Stream>
asio::awaitable<std::expected<std::optional<std::string>, FrameError>> read_frame(Stream& stream, std::size_t limit) {
    std::array<unsigned char, 4> prefix{};
    auto got = co_await read_exact_pipe(stream, asio::buffer(prefix));
    if (!got) co_return std::unexpected(FrameError(FrameIo{std::move(got.error())}));
    if (*got == 0) co_return std::optional<std::string>();
    if (*got < prefix.size()) co_return std::unexpected(FrameError(Truncated{"length prefix"}));
    auto len = check_incoming_length(prefix, limit);
    if (!len) co_return std::unexpected(std::move(len.error()));
    std::string body(*len, '\0');
    got = co_await read_exact_pipe(stream, asio::buffer(body));
    if (!got) co_return std::unexpected(FrameError(FrameIo{std::move(got.error())}));
    if (*got < body.size()) co_return std::unexpected(FrameError(Truncated{"body"}));
    co_return std::optional<std::string>(std::move(body));
}

// Reads frames through a buffer of its own: one read takes in whatever has
// arrived, and the frames already there are handed out without another read.
// While the stream keeps the buffer filled, reads are tried at once, so a
// busy stream costs no trip through the runtime per frame. The stream is
// switched to non-blocking mode for those synchronous reads.
template <typename Stream>
class FrameReader {
public:
    FrameReader(Stream& stream, std::size_t limit) : stream_(stream), limit_(limit), buffer_(initial_capacity) {
        std::error_code ignored;
        stream_.non_blocking(true, ignored);
    }

    // One frame body, or nothing when the stream ended cleanly between frames.
    // After a failure the stream position is undefined: callers end the connection.
    asio::awaitable<std::expected<std::optional<std::string>, FrameError>> next() {
        auto body = co_await next_view();
        if (!body) co_return std::unexpected(std::move(body.error()));
        if (!*body) co_return std::optional<std::string>();
        co_return std::optional<std::string>(std::in_place, **body);
    }

    // As next(), but the body stays in the reader's buffer: the view holds until the next call.
    asio::awaitable<std::expected<std::optional<std::string_view>, FrameError>> next_view() {
        for (;;) {
            const std::size_t held = end_ - begin_;
            std::size_t needed = 4;
            if (held >= 4) {
                std::array<unsigned char, 4> prefix;
                std::memcpy(prefix.data(), buffer_.data() + begin_, 4);
                auto len = check_incoming_length(prefix, limit_);
                if (!len) co_return std::unexpected(std::move(len.error()));
                needed = 4 + std::size_t{*len};
                if (held >= needed) {
                    const std::string_view body(buffer_.data() + begin_ + 4, *len);
                    begin_ += needed;
                    if (begin_ == end_) begin_ = end_ = 0;
                    co_return std::optional<std::string_view>(body);
                }
            }
            make_room(needed);
            auto got = co_await read_some();
            if (!got) co_return std::unexpected(FrameError(FrameIo{std::move(got.error())}));
            if (*got == 0) {
                if (held == 0) co_return std::optional<std::string_view>();
                co_return std::unexpected(FrameError(Truncated{held < 4 ? "length prefix" : "body"}));
            }
            end_ += *got;
        }
    }

private:
    static constexpr std::size_t initial_capacity = 64 * 1024;

    // Room behind the held bytes for a frame of `needed` bytes, or a good read.
    void make_room(std::size_t needed) {
        if (begin_ > 0 && buffer_.size() - begin_ < std::max(needed, initial_capacity)) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (buffer_.size() - begin_ < needed) buffer_.resize(begin_ + needed);
    }

    // What the stream holds now, else what arrives first; 0 at the end of the
    // stream. A broken pipe (the engine closed its end) counts as the end.
    asio::awaitable<std::expected<std::size_t, io::IoError>> read_some() {
        const auto free = asio::buffer(buffer_.data() + end_, buffer_.size() - end_);
        std::error_code ec;
        std::size_t n = 0;
        if (!drained_) n = stream_.read_some(free, ec);
        // A stream that was emptied by the last read is read through the
        // runtime at once: the runtime's own first attempt at the read saves
        // registering for readiness separately.
        if (drained_ || ec == asio::error::would_block || ec == asio::error::try_again) {
            ec.clear();
            n = co_await stream_.async_read_some(free, asio::redirect_error(asio::use_awaitable, ec));
        }
        drained_ = n < free.size();
        if (!ec) co_return n;
        if (ec == asio::error::eof) co_return 0;
        io::IoError error = io_error_of(ec);
        if (error.windows_code == 109u) co_return 0;
        co_return std::unexpected(std::move(error));
    }

    Stream& stream_;
    std::size_t limit_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;  // the unread bytes are [begin_, end_)
    std::size_t end_ = 0;
    bool drained_ = false;  // the last read left the stream empty
};

// Writes one frame as a single buffer, continuing after partial writes; a
// write that takes no byte is a write-zero error. On an I/O failure part of
// the frame may have been written: the caller gives the connection up.
template <typename Stream>
asio::awaitable<std::expected<void, FrameError>> write_frame(Stream& stream, std::string_view body, std::size_t limit) {
    auto frame = encode_frame(body, limit);
    if (!frame) co_return std::unexpected(std::move(frame.error()));
    std::size_t written = 0;
    while (written < frame->size()) {
        std::error_code ec;
        const std::size_t n = co_await stream.async_write_some(asio::buffer(*frame) + written,
                                                               asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return std::unexpected(FrameError(FrameIo{io_error_of(ec)}));
        if (n == 0) co_return std::unexpected(FrameError(FrameIo{io::of_kind(io::IoKind::write_zero)}));
        written += n;
    }
    co_return std::expected<void, FrameError>();
}

}  // namespace ortavo::ipc
