#include "ortavo-ipc/pump.hpp"

#include "ortavo-ipc/frame.hpp"
#include "ortavo-ipc/hello.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <cstdio>
#include <limits>

namespace ortavo::ipc {

namespace {

std::string debug_literal(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[16];
                    std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
                    out += escaped;
                } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                           static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
                    // The C1 controls, U+0080 to U+009F, are not printable either.
                    char escaped[16];
                    std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned char>(text[i + 1]));
                    out += escaped;
                    ++i;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

asio::awaitable<void> pump_task(PipeSocket read_half, std::shared_ptr<ClientConnection> connection,
                                async::Sender<ServiceEvent> events, std::shared_ptr<CloseCell> closed,
                                std::shared_ptr<PumpHandle::Control> control) {
    CloseReason reason = CleanClose{};
    FrameReader<PipeSocket> reader(read_half, engine_frame_limit);
    for (;;) {
        auto frame = co_await reader.next_view();
        // An aborted pump ends without a word: its link is already gone.
        if (control->aborted.load()) co_return;
        if (!frame) {
            auto* io = std::get_if<FrameIo>(&frame.error());
            if (io && is_peer_gone(io->error))
                reason = PeerClosed{io->error.text};
            else
                reason = Failed{frame_error_display(frame.error())};
            break;
        }
        if (!*frame) break;  // clean end between frames

        auto parsed = parse_frame_object(**frame);
        if (!parsed) {
            reason = Failed{client_error_display(parsed.error())};
            break;
        }
        json::Value& object = *parsed;

        if (auto name = object.find("event"); name != object.end() && name->is_string()) {
            ServiceEvent event;
            event.name = name->get<std::string>();
            auto seq = read_seq(object);
            if (!seq) {
                reason = Failed{client_error_display(Contract{"event '" + event.name + "' carries no seq"})};
                break;
            }
            event.seq = *seq;
            if (auto at = object.find("at"); at != object.end() && at->is_string()) event.at = at->get<std::string>();
            if (auto resync = object.find("resync"); resync != object.end() && resync->is_boolean())
                event.resync = resync->get<bool>();
            event.object = std::move(object);
            // Waits while the channel is full: back-pressure down to the pipe.
            // A receiver that is gone means the event is discarded.
            if (!events.try_send(std::move(event))) co_await events.send(std::move(event));
            continue;
        }
        if (auto id = answer_id(object)) {
            connection->deliver(*id, std::move(object));  // no entry: a late or foreign answer, dropped
            continue;
        }
        reason = Failed{"frame is neither a response nor an event"};
        break;
    }
    if (control->aborted.load()) co_return;

    // Our own shut-down after a broken write also ends the stream cleanly;
    // the reason is the write's.
    if (std::holds_alternative<CleanClose>(reason)) {
        if (auto why = connection->shut_down_reason()) reason = Failed{std::move(*why)};
    }
    auto drained = connection->close_and_drain();
    drained.clear();  // each waiting request ends as dropped
    closed->set(std::move(reason));
    events.reset();
    read_half.close();
}

}  // namespace

const json::Value* event_payload(const ServiceEvent& event) {
    const std::string_view member = event.name == "state" ? std::string_view("tunnel") : event.name;
    auto it = event.object.find(member);
    if (it == event.object.end()) return nullptr;
    return &*it;
}

std::string close_reason_debug(const CloseReason& reason) {
    if (auto* peer = std::get_if<PeerClosed>(&reason)) return "PeerClosed(" + debug_literal(peer->text) + ")";
    if (auto* failed = std::get_if<Failed>(&reason)) return "Failed(" + debug_literal(failed->text) + ")";
    return "CleanClose";
}

void CloseCell::set(CloseReason reason) {
    std::lock_guard lock(mutex_);
    reason_ = std::move(reason);
}

std::optional<CloseReason> CloseCell::get() const {
    std::lock_guard lock(mutex_);
    return reason_;
}

PumpHandle& PumpHandle::operator=(PumpHandle&& other) noexcept {
    if (this != &other) {
        abort();
        control_ = std::move(other.control_);
    }
    return *this;
}

void PumpHandle::abort() {
    if (!control_) return;
    control_->aborted.store(true);
    // Wakes a pending read from any thread; the pump then finds the flag.
    control_->connection->shut_down("the pump was aborted");
    control_.reset();
}

PumpHandle spawn_pump(const asio::any_io_executor& executor, PipeSocket read_half,
                      std::shared_ptr<ClientConnection> connection, async::Sender<ServiceEvent> events,
                      std::shared_ptr<CloseCell> closed) {
    auto control = std::make_shared<PumpHandle::Control>();
    control->connection = connection;
    asio::co_spawn(
        executor, pump_task(std::move(read_half), std::move(connection), std::move(events), std::move(closed), control),
        asio::detached);
    return PumpHandle(std::move(control));
}

}  // namespace ortavo::ipc
