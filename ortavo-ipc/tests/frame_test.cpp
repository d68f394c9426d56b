#include "ortavo-ipc/frame.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <asio/post.hpp>
#include <asio/write.hpp>

namespace ortavo::ipc {
namespace {

using testing::run;
using testing::socket_pair;

std::string prefix(std::uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

struct ReadCase {
    const char* name;
    std::string stream;
    std::vector<std::string> frames;  // read in order before the outcome
    std::string outcome;              // "" = clean end, otherwise the error text

    // The case's name where the test runner lists the parameter.
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

// Every frame read, then "" for a clean end or the error text.
template <typename Next>
asio::awaitable<std::vector<std::string>> read_all(Next next) {
    std::vector<std::string> seen;
    for (;;) {
        auto frame = co_await next();
        if (!frame) {
            seen.push_back(frame_error_display(frame.error()));
            co_return seen;
        }
        if (!*frame) {
            seen.push_back("");
            co_return seen;
        }
        seen.push_back(std::move(**frame));
    }
}

// The stream as the writer sends it: whole, or in pieces of `piece` bytes
// with a pause between them, so that frames straddle reads.
asio::awaitable<void> send_stream(PipeSocket& writer, std::string stream, std::size_t piece) {
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        co_await asio::async_write(writer, asio::buffer(stream.data() + at, std::min(piece, stream.size() - at)),
                                   asio::use_awaitable);
        if (piece < stream.size()) co_await testing::sleep_for(std::chrono::microseconds(200));
    }
    writer.shutdown(asio::socket_base::shutdown_send);
}

class ReadFrame : public ::testing::TestWithParam<ReadCase> {};

// The exact reader (the hello's) and the buffered one (the pump's) must read
// every stream alike.
TEST_P(ReadFrame, ReadsFramesThenEndsAsTheStreamDoes) {
    const ReadCase& c = GetParam();
    auto expected = c.frames;
    expected.push_back(c.outcome);
    for (std::size_t piece : {c.stream.size() + 1, std::size_t{3}}) {
        if (piece == 3 && c.stream.size() > 4096) continue;  // pieces of a megabyte take too long
        for (bool buffered : {false, true}) {
            asio::io_context io;
            auto [reader, writer] = socket_pair(io);
            asio::co_spawn(io, send_stream(writer, c.stream, piece), testing::rethrow);
            FrameReader<PipeSocket> frames(reader, engine_frame_limit);
            auto outcome = buffered ? run(io, read_all([&] { return frames.next(); }))
                                    : run(io, read_all([&] { return read_frame(reader, engine_frame_limit); }));
            EXPECT_EQ(outcome, expected) << (buffered ? "buffered" : "exact") << ", pieces of " << piece;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ReadFrame,
    ::testing::Values(
        ReadCase{"nothing", "", {}, ""},
        ReadCase{"two_frames", prefix(3) + "abc" + prefix(2) + "de", {"abc", "de"}, ""},
        ReadCase{"half_prefix", std::string("\0\0", 2), {}, "stream ended inside a frame length prefix"},
        ReadCase{"empty_frame", prefix(0) + "xyz", {}, "incoming frame is empty"},
        ReadCase{
            "above_limit", prefix(1048577), {}, "incoming frame announces 1048577 bytes, above the 1048576 byte limit"},
        ReadCase{"at_limit", prefix(1048576) + std::string(1048576, 'x'), {std::string(1048576, 'x')}, ""},
        ReadCase{"short_body", prefix(5) + "abc", {}, "stream ended inside a frame body"},
        ReadCase{"frames_then_half",
                 prefix(1) + "a" + prefix(4) + "bcde" + prefix(1) + "f" + prefix(6) + "gh",
                 {"a", "bcde", "f"},
                 "stream ended inside a frame body"},
        ReadCase{"after_a_large_frame",
                 prefix(70000) + std::string(70000, 'y') + prefix(2) + "ok",
                 {std::string(70000, 'y'), "ok"},
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadFrame, PeerResetInsideBodyIsAnEarlyEndNotAnIoError) {
    for (bool buffered : {false, true}) {
        asio::io_context io;
        auto [reader, writer] = socket_pair(io);
        // A Unix socket closed with unread data resets its peer (ECONNRESET),
        // which stands for the engine closing its end of the pipe.
        asio::write(reader, asio::buffer("unread", 6));
        asio::write(writer, asio::buffer(prefix(10) + "abc"));
        writer.close();

        FrameReader<PipeSocket> frames(reader, engine_frame_limit);
        auto result = buffered ? run(io, frames.next()) : run(io, read_frame(reader, engine_frame_limit));
        ASSERT_FALSE(result);
        EXPECT_EQ(frame_error_display(result.error()), "stream ended inside a frame body");
    }
}

TEST(WriteFrame, RefusesBadSizesWithoutWritingAndWritesTheLimit) {
    struct Case {
        std::size_t size;
        std::string error;
    };
    const Case cases[] = {
        {0, "refusing to write an empty frame"},
        {262145, "outgoing frame of 262145 bytes exceeds the 262144 byte limit"},
        {262144, ""},
    };
    for (const auto& c : cases) {
        asio::io_context io;
        auto [a, b] = socket_pair(io);
        const std::string body(c.size, 'q');
        std::optional<std::expected<std::optional<std::string>, FrameError>> read;
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { read = co_await read_frame(b, client_frame_limit); },
            testing::rethrow);
        auto written = run(io, [&]() -> asio::awaitable<std::expected<void, FrameError>> {
            auto result = co_await write_frame(a, body, client_frame_limit);
            a.shutdown(asio::socket_base::shutdown_send);
            co_return result;
        }());
        io.run();
        ASSERT_TRUE(read && *read);
        auto& frame = **read;
        if (c.error.empty()) {
            EXPECT_TRUE(written);
            ASSERT_TRUE(frame);
            EXPECT_EQ(*frame, body);
        } else {
            ASSERT_FALSE(written);
            EXPECT_EQ(frame_error_display(written.error()), c.error);
            EXPECT_FALSE(frame) << "nothing may reach the pipe";
        }
    }
}

// A stream that takes a few bytes, then none at all, without an error.
struct StallingStream {
    asio::io_context& io;
    std::size_t accepts;  // bytes it takes before it stalls
    std::string taken;

    template <typename Buffers, typename Token>
    auto async_write_some(const Buffers& buffers, Token&& token) {
        const auto buffer = asio::buffer(buffers);
        const std::size_t n = std::min(accepts, buffer.size());
        taken.append(static_cast<const char*>(buffer.data()), n);
        accepts -= n;
        return asio::async_initiate<Token, void(std::error_code, std::size_t)>(
            [this, n](auto handler) {
                asio::post(io,
                           [handler = std::move(handler), n]() mutable { std::move(handler)(std::error_code(), n); });
            },
            token);
    }
};

TEST(WriteFrame, AWriteThatTakesNothingIsAWriteZeroError) {
    for (std::size_t accepts : {std::size_t{0}, std::size_t{3}, std::size_t{6}}) {
        asio::io_context io;
        StallingStream stream{io, accepts, {}};
        auto written = run(io, write_frame(stream, "{\"a\":1}", client_frame_limit));
        ASSERT_FALSE(written) << accepts;
        auto* failure = std::get_if<FrameIo>(&written.error());
        ASSERT_NE(failure, nullptr) << accepts;
        EXPECT_EQ(failure->error.kind, io::IoKind::write_zero);
        EXPECT_EQ(frame_error_display(written.error()), "write zero");
        EXPECT_FALSE(is_peer_gone(failure->error));
        EXPECT_EQ(stream.taken.size(), accepts);
    }
}

TEST(WriteFrame, PrefixIsBigEndianLength) {
    auto frame = encode_frame(std::string(0x010203, 'z'), engine_frame_limit * 16);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->substr(0, 4), std::string("\x00\x01\x02\x03", 4));
    EXPECT_EQ(frame->size(), 0x010203u + 4);
}

TEST(IsPeerGone, ByWindowsCodeOrKind) {
    struct Case {
        io::IoError error;
        bool gone;
    };
    const Case cases[] = {
        {io::from_windows_code(109), true},
        {io::from_windows_code(232), true},
        {io::from_windows_code(233), true},
        {io::from_windows_code(2), false},
        {io::from_windows_code(5), false},
        {io::of_kind(io::IoKind::connection_reset), true},
        {io::of_kind(io::IoKind::connection_aborted), true},
        {io::of_kind(io::IoKind::broken_pipe), true},
        {io::of_kind(io::IoKind::unexpected_eof), true},
        {io::of_kind(io::IoKind::timed_out), false},
        {io::IoError{io::IoKind::other, 233u, "x"}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_peer_gone(c.error), c.gone) << c.error.text;
}

TEST(IsPeerGone, WriteToClosedSocketIsPeerGone) {
    asio::io_context io;
    auto [a, b] = socket_pair(io);
    b.close();
    auto written = run(io, write_frame(a, "{}", client_frame_limit));
    ASSERT_FALSE(written);
    auto* failure = std::get_if<FrameIo>(&written.error());
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(is_peer_gone(failure->error)) << failure->error.text;
}

}  // namespace
}  // namespace ortavo::ipc
