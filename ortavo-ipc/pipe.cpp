#include "ortavo-ipc/pipe.hpp"

#include "common/async.hpp"
#include "common/duration.hpp"
#include "ortavo-ipc/frame.hpp"
#include "platform/pipe.hpp"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace ortavo::ipc {

namespace {

constexpr std::string_view local_system_sid = "S-1-5-18";

// The uid that SO_PEERCRED reports when the peer's uid cannot be mapped.
constexpr std::uint32_t overflow_uid = static_cast<std::uint32_t>(-1);

bool retried_within_window(const io::IoError& error) {
    return error.windows_code == io::error_file_not_found || error.windows_code == io::error_pipe_busy;
}

}  // namespace

std::string owner_check_error_display(const OwnerCheckError& error) {
    if (auto* e = std::get_if<OwnerUnreadable>(&error))
        return "could not read the owner of the service pipe (Win32 status " + std::to_string(e->status) + ")";
    if (std::holds_alternative<NoOwner>(error)) return "the service pipe has no owner SID";
    return "the service pipe is owned by " + std::get<WrongOwner>(error).sid + ", not LocalSystem (" +
           std::string(local_system_sid) + "); refusing to talk to it";
}

std::string pipe_error_display(const PipeError& error) {
    if (auto* e = std::get_if<NothingAccepted>(&error))
        return "nothing accepted at " + e->path + " within " + duration::to_text(e->waited) + " (" +
               std::to_string(e->attempts) + " attempts): " + e->error.text;
    if (auto* e = std::get_if<OpenFailed>(&error)) return "could not open " + e->path + ": " + e->error.text;
    return owner_check_error_display(std::get<OwnerRefused>(error).error);
}

std::expected<void, OwnerCheckError> check_pipe_owner(int fd, const OwnerRule& trusted) {
    auto uid = platform::pipe_peer_uid(fd);
    if (!uid) return std::unexpected(OwnerCheckError(OwnerUnreadable{uid.error().status}));
    if (*uid == overflow_uid) return std::unexpected(OwnerCheckError(NoOwner{}));
    if (trusted && trusted(*uid)) return {};
    return std::unexpected(OwnerCheckError(WrongOwner{platform::owner_sid_text(*uid)}));
}

asio::awaitable<std::expected<PipeHalves, PipeError>> open_pipe(const asio::any_io_executor& io,
                                                                const ClientConfig& config, const OwnerRule& trusted) {
    const auto start = Clock::now();
    const std::string socket_path = platform::pipe_socket_path(config.pipe_path);
    std::uint32_t attempts = 1;
    int fd = -1;
    for (;;) {
        auto connected = platform::connect_pipe(socket_path);
        if (connected) {
            fd = *connected;
            break;
        }
        if (!retried_within_window(connected.error()))
            co_return std::unexpected(PipeError(OpenFailed{config.pipe_path, std::move(connected.error())}));
        // The window is tested before the pause, so the last attempt may start
        // up to one pause after the window has ended.
        const auto waited = Clock::now() - start;
        if (waited >= config.connect_window)
            co_return std::unexpected(
                PipeError(NothingAccepted{config.pipe_path, std::chrono::duration_cast<Duration>(waited), attempts,
                                          std::move(connected.error())}));
        asio::steady_timer pause(co_await asio::this_coro::executor, config.connect_retry_pause);
        std::error_code ec;
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        ++attempts;
    }

    if (auto owner = check_pipe_owner(fd, trusted); !owner) {
        platform::close_pipe(fd);
        co_return std::unexpected(PipeError(OwnerRefused{std::move(owner.error())}));
    }

    auto duplicate = platform::duplicate_pipe(fd);
    if (!duplicate) {
        platform::close_pipe(fd);
        co_return std::unexpected(PipeError(OpenFailed{config.pipe_path, std::move(duplicate.error())}));
    }
    const int write_fd = *duplicate;
    std::error_code ec;
    PipeSocket read(io);
    PipeSocket write(io);
    read.assign(asio::local::stream_protocol(), fd, ec);
    if (ec) {
        platform::close_pipe(fd);
        platform::close_pipe(write_fd);
        co_return std::unexpected(PipeError(OpenFailed{config.pipe_path, io_error_of(ec)}));
    }
    write.assign(asio::local::stream_protocol(), write_fd, ec);
    if (ec) {
        platform::close_pipe(write_fd);
        co_return std::unexpected(PipeError(OpenFailed{config.pipe_path, io_error_of(ec)}));
    }
    co_return PipeHalves{std::move(read), std::move(write)};
}

}  // namespace ortavo::ipc
