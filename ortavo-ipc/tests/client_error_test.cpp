#include "ortavo-ipc/client_error.hpp"

#include <gtest/gtest.h>

namespace ortavo::ipc {
namespace {

using namespace std::chrono_literals;

TEST(ClientError, DisplayTexts) {
    const std::pair<ClientError, std::string> cases[] = {
        {Pipe{NothingAccepted{R"(\\.\pipe\OrtaVo.Control.v1)", 2013500us, 37, io::from_windows_code(2)}},
         R"(nothing accepted at \\.\pipe\OrtaVo.Control.v1 within 2.0135s (37 attempts): )"
         "The system cannot find the file specified. (os error 2)"},
        {Pipe{OpenFailed{"p", io::from_windows_code(5)}}, "could not open p: Access is denied. (os error 5)"},
        {Pipe{OwnerRefused{OwnerUnreadable{87}}}, "could not read the owner of the service pipe (Win32 status 87)"},
        {Pipe{OwnerRefused{NoOwner{}}}, "the service pipe has no owner SID"},
        {Pipe{OwnerRefused{WrongOwner{"S-1-22-1-1000"}}},
         "the service pipe is owned by S-1-22-1-1000, not LocalSystem (S-1-5-18); refusing to talk to it"},
        {HelloUnanswered{"closed on a frame boundary 50ms after hello was written"},
         "the service closed the connection without answering hello (closed on a frame boundary 50ms after hello "
         "was written)"},
        {Contract{"event 'x' carries no seq"}, "contract violation: event 'x' carries no seq"},
        {Frame{Truncated{"body"}}, "stream ended inside a frame body"},
        {HelloRefused{""}, "the service refused hello with : no usable contract version"},
        {UnknownOp{"x.y"}, "the service does not support 'x.y' (E_UNKNOWN_OP)"},
        {UpdateRequired{"hello"}, "this build has been withdrawn (E_UPDATE_REQUIRED on 'hello'); update to reconnect"},
        {Rejected{"devices.list", "E_INTERNAL", "r", 1, 2, "update_check_failed"},
         "the service rejected 'devices.list' with E_INTERNAL"},
        {Timeout{"start", 20s}, "the service did not answer 'start' within 20s"},
        {Timeout{"hello", 15s}, "the service did not answer 'hello' within 15s"},
        {LinkDown{LinkState::Connecting, "cannot send 'stop'"}, "the service link is Connecting; cannot send 'stop'"},
        {LinkDown{LinkState::Incompatible, "cannot send 'x'"}, "the service link is Incompatible; cannot send 'x'"},
        {Dropped{"status"}, "the service link dropped before the answer to 'status' arrived"},
        {ReservedParam{"status", "op"}, "the parameters of 'status' carry the envelope member 'op'"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(client_error_display(error), text);
}

TEST(ClientError, HelloStageIoClassification) {
    auto gone = classify_link_io_error(FrameIo{io::from_windows_code(109)});
    ASSERT_TRUE(std::holds_alternative<HelloUnanswered>(gone));
    EXPECT_EQ(std::get<HelloUnanswered>(gone).text, "The pipe has been ended. (os error 109)");

    for (FrameError other : {FrameError(FrameIo{io::from_windows_code(5)}), FrameError(IncomingEmpty{}),
                             FrameError(Truncated{"length prefix"})}) {
        auto error = classify_link_io_error(other);
        ASSERT_TRUE(std::holds_alternative<Frame>(error));
        EXPECT_EQ(client_error_display(error), frame_error_display(other));
    }
}

TEST(LinkState, Names) {
    const std::tuple<LinkState, const char*, const char*> cases[] = {
        {LinkState::Disconnected, "Disconnected", "disconnected"},
        {LinkState::Connecting, "Connecting", "connecting"},
        {LinkState::Ready, "Ready", "ready"},
        {LinkState::Incompatible, "Incompatible", "incompatible"},
    };
    for (const auto& [state, display, name] : cases) {
        EXPECT_EQ(link_state_display(state), display);
        EXPECT_EQ(link_state_name(state), name);
    }
}

}  // namespace
}  // namespace ortavo::ipc
