#include "ortavo-ipc/hello.hpp"

#include "common/duration.hpp"
#include "ortavo-ipc/frame.hpp"
#include "platform/pipe.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <limits>

namespace ortavo::ipc {

namespace {

std::unexpected<OpenFailure> before_hello(ClientError error) {
    return std::unexpected(OpenFailure{false, std::move(error)});
}

using ReadResult = std::expected<std::optional<std::string>, FrameError>;

// Reads the hello answer against its deadline. The read runs as its own task
// owning the read half; when the deadline passes first the socket is shut
// down, which ends that read from any thread, and the attempt is over. A read
// that finishes as the deadline passes still wins.
struct SharedRead {
    PipeSocket socket;
    std::optional<ReadResult> result;
};

// A coroutine function rather than a capturing lambda, so that what it owns
// lives in its own frame.
asio::awaitable<void> read_into(std::shared_ptr<SharedRead> shared, async::OneShotSender<bool> done) {
    shared->result = co_await read_frame(shared->socket, engine_frame_limit);
    done.send(true);
}

asio::awaitable<std::optional<ReadResult>> read_answer_before(PipeSocket& read_half, Clock::time_point deadline) {
    auto shared = std::make_shared<SharedRead>(SharedRead{std::move(read_half), std::nullopt});
    auto cell = async::make_one_shot<bool>();
    auto done = std::move(cell.second);
    asio::co_spawn(co_await asio::this_coro::executor, read_into(shared, std::move(cell.first)), asio::detached);
    auto outcome = co_await done.wait_until(deadline);
    if (outcome.status != async::OneShotReceiver<bool>::Status::value) {
        platform::shutdown_pipe(shared->socket.native_handle());
        co_return std::nullopt;
    }
    read_half = std::move(shared->socket);
    co_return std::move(shared->result);
}

}  // namespace

std::string hello_request_body(const ClientConfig& config) {
    json::RecordWriter client;
    client.field("kind", "ui").field("name", config.client_name).field("version", config.client_version);
    std::string client_object = client.finish();
    return "{\"version\":1,\"id\":\"1\",\"op\":\"hello\",\"minVersion\":" + std::to_string(config.min_version) +
           ",\"maxVersion\":" + std::to_string(config.max_version) + ",\"client\":" + client_object + "}";
}

std::optional<std::uint64_t> read_seq(const json::Value& object) { return json::non_negative_member(object, "seq"); }

std::expected<HelloAnswer, ClientError> parse_hello_answer(const json::Value& answer) {
    auto contract = [](const char* text) { return std::unexpected(ClientError(Contract{text})); };
    HelloAnswer hello;

    auto version = json::non_negative_member(answer, "version");
    if (!version || *version > std::numeric_limits<std::uint32_t>::max())
        return contract("hello answer carries no version");
    hello.contract_version = static_cast<std::uint32_t>(*version);

    auto role = answer.find("role");
    if (role == answer.end() || !role->is_string()) return contract("hello answer carries no role");
    const auto& role_text = role->get_ref<const std::string&>();
    if (role_text == "user")
        hello.role = {ServiceRole::Kind::User, {}};
    else if (role_text == "admin")
        hello.role = {ServiceRole::Kind::Admin, {}};
    else
        hello.role = {ServiceRole::Kind::Other, role_text};

    auto service = answer.find("service");
    if (service == answer.end() || !service->is_object()) return contract("hello answer carries no service identity");
    auto service_version = service->find("version");
    if (service_version == service->end() || !service_version->is_string())
        return contract("hello answer carries no service version");
    hello.service_version = service_version->get<std::string>();
    if (auto os = service->find("os"); os != service->end() && os->is_string())
        hello.service_os = os->get<std::string>();

    auto snapshot = answer.find("snapshot");
    if (snapshot == answer.end() || !snapshot->is_object()) return contract("hello answer carries no snapshot");
    hello.snapshot = *snapshot;
    hello.snapshot_seq = read_seq(hello.snapshot).value_or(0);
    return hello;
}

ClientError parse_hello_refusal(const json::Value& answer) {
    auto error = answer.find("error");
    if (error != answer.end() && error->is_object()) {
        auto code = error->find("code");
        if (code != error->end() && code->is_string()) {
            if (*code == "E_UPDATE_REQUIRED") return UpdateRequired{"hello"};
            return HelloRefused{code->get<std::string>()};
        }
    }
    return HelloRefused{"unknown"};
}

asio::awaitable<std::expected<OpenedConnection, OpenFailure>> open_connection(const asio::any_io_executor& io,
                                                                              const ClientConfig& config,
                                                                              async::Sender<ServiceEvent> events,
                                                                              const OwnerRule& trusted) {
    auto pipe = co_await open_pipe(io, config, trusted);
    if (!pipe) co_return before_hello(Pipe{std::move(pipe.error())});

    const auto hello_start = Clock::now();
    const std::string hello_body = hello_request_body(config);
    auto written = co_await write_frame(pipe->write, hello_body, client_frame_limit);
    if (!written) co_return before_hello(classify_link_io_error(std::move(written.error())));

    const auto deadline = Clock::now() + config.request_timeout;
    auto read = co_await read_answer_before(pipe->read, deadline);
    if (!read) co_return before_hello(Timeout{"hello", config.request_timeout});
    if (!*read) co_return before_hello(classify_link_io_error(std::move(read->error())));
    if (!**read) {
        const auto waited = std::chrono::duration_cast<Duration>(Clock::now() - hello_start);
        co_return before_hello(
            HelloUnanswered{"closed on a frame boundary " + duration::to_text(waited) + " after hello was written"});
    }

    auto answer = parse_frame_object(***read);
    if (!answer) co_return before_hello(std::move(answer.error()));
    if (answer_id(*answer) != "1") co_return before_hello(err_uncorrelated_answer());
    if (answer_ok(*answer) != true) co_return before_hello(parse_hello_refusal(*answer));
    auto hello = parse_hello_answer(*answer);
    if (!hello) co_return before_hello(std::move(hello.error()));

    auto connection =
        std::make_shared<ClientConnection>(std::move(pipe->write), make_deadlines(config), hello->contract_version);
    auto closed = std::make_shared<CloseCell>();
    auto link = std::make_shared<ConnectedLink>();
    link->hello = std::move(*hello);
    link->connection = connection;
    link->closed = closed;
    link->pump = spawn_pump(io, std::move(pipe->read), connection, std::move(events), closed);

    // The subscription goes through the pump like any request, before the
    // link is published as ready.
    const json::Value no_params = json::Value::object();
    std::string subscribe = "subscribe";
    auto subscribed = co_await send_request(connection, std::move(subscribe), no_params);
    if (!subscribed) co_return std::unexpected(OpenFailure{true, std::move(subscribed.error())});
    auto seq = read_seq(*subscribed);
    if (!seq) co_return std::unexpected(OpenFailure{true, Contract{"subscribe answer carries no seq"}});
    co_return OpenedConnection{std::move(link), *seq};
}

}  // namespace ortavo::ipc
