#include "ortavo-ipc/client_error.hpp"

#include "common/duration.hpp"

namespace ortavo::ipc {

namespace {
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
std::string quoted_op(std::string_view op) { return "'" + std::string(op) + "'"; }
}  // namespace

std::string_view link_state_display(LinkState state) {
    switch (state) {
        case LinkState::Disconnected: return "Disconnected";
        case LinkState::Connecting: return "Connecting";
        case LinkState::Ready: return "Ready";
        case LinkState::Incompatible: return "Incompatible";
    }
    return "Disconnected";
}

std::string_view link_state_name(LinkState state) {
    switch (state) {
        case LinkState::Disconnected: return "disconnected";
        case LinkState::Connecting: return "connecting";
        case LinkState::Ready: return "ready";
        case LinkState::Incompatible: return "incompatible";
    }
    return "disconnected";
}

std::string client_error_display(const ClientError& error) {
    return std::visit(
        Overload{
            [](const Pipe& e) { return pipe_error_display(e.error); },
            [](const HelloUnanswered& e) {
                return "the service closed the connection without answering hello (" + e.text + ")";
            },
            [](const Contract& e) { return "contract violation: " + e.text; },
            [](const Frame& e) { return frame_error_display(e.error); },
            [](const HelloRefused& e) {
                return "the service refused hello with " + e.code + ": no usable contract version";
            },
            [](const UnknownOp& e) { return "the service does not support " + quoted_op(e.op) + " (E_UNKNOWN_OP)"; },
            [](const UpdateRequired& e) {
                return "this build has been withdrawn (E_UPDATE_REQUIRED on " + quoted_op(e.op) +
                       "); update to reconnect";
            },
            [](const Rejected& e) { return "the service rejected " + quoted_op(e.op) + " with " + e.code; },
            [](const Timeout& e) {
                return "the service did not answer " + quoted_op(e.op) + " within " + duration::to_text(e.after);
            },
            [](const LinkDown& e) {
                return "the service link is " + std::string(link_state_display(e.state)) + "; " + e.reason;
            },
            [](const Dropped& e) {
                return "the service link dropped before the answer to " + quoted_op(e.op) + " arrived";
            },
            [](const ReservedParam& e) {
                return "the parameters of " + quoted_op(e.op) + " carry the envelope member " + quoted_op(e.member);
            },
        },
        error);
}

bool is_untrusted_owner(const ClientError& error) {
    const auto* pipe = std::get_if<Pipe>(&error);
    if (pipe == nullptr) return false;
    const auto* refused = std::get_if<OwnerRefused>(&pipe->error);
    return refused != nullptr && std::holds_alternative<WrongOwner>(refused->error);
}

ClientError classify_link_io_error(FrameError error) {
    if (auto* io = std::get_if<FrameIo>(&error); io && is_peer_gone(io->error))
        return HelloUnanswered{std::move(io->error.text)};
    return ClientError(std::in_place_type<Frame>, std::move(error));
}

ClientError err_uncorrelated_answer() { return Contract{"the handshake answer does not correlate with the request"}; }

}  // namespace ortavo::ipc
