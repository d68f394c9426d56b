// The two neighbours the bridge drives: the system-proxy task's wake signal
// and the tray's icon state that follows the link.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <thread>

#include "shell/fake_shell.hpp"
#include "system_proxy/manager.hpp"
#include "tray/tray.hpp"

namespace {

using namespace std::chrono_literals;
using ortavo::async::Clock;
using ortavo::ipc::LinkState;
using ortavo_app::system_proxy::WakeSignal;
using ortavo_app::tray::TrayIconState;

TEST(WakeSignal, ChangesCollapseUntilTakenAndAWaiterIsWokenAtOnce) {
  WakeSignal wake;
  wake.send();
  wake.send();
  EXPECT_EQ(wake.sends(), 2u);
  EXPECT_TRUE(wake.take_changed());
  EXPECT_FALSE(wake.take_changed());

  asio::io_context io;
  // Nothing pending: the wait ends at its deadline.
  auto idle = asio::co_spawn(io, wake.wait_changed(Clock::now() + 5ms), asio::use_future);
  io.run();
  EXPECT_FALSE(idle.get());

  // A send from another thread ends a long wait well before its deadline.
  const auto started = Clock::now();
  auto woken = asio::co_spawn(io, wake.wait_changed(Clock::now() + 60s), asio::use_future);
  std::thread sender([&] {
    std::this_thread::sleep_for(5ms);
    wake.send();
  });
  io.restart();
  io.run();
  sender.join();
  EXPECT_TRUE(woken.get());
  EXPECT_LT(Clock::now() - started, 30s);
  EXPECT_FALSE(wake.take_changed()) << "the waiter consumed the change";
}

TEST(TrayLinkState, IconFollowsTheLinkAndTheTunnelUntilTheInterfaceSuppliesItsModel) {
  struct Case {
    LinkState link;
    std::optional<std::string> tunnel;
    TrayIconState icon;
  };
  const std::vector<Case> cases = {
      {LinkState::Connecting, "connected", TrayIconState::unreachable},
      {LinkState::Disconnected, std::nullopt, TrayIconState::unreachable},
      {LinkState::Incompatible, "connected", TrayIconState::unreachable},
      {LinkState::Ready, "connected", TrayIconState::protected_},
      {LinkState::Ready, "connecting", TrayIconState::working},
      {LinkState::Ready, "preparing", TrayIconState::working},
      {LinkState::Ready, "stopping", TrayIconState::working},
      {LinkState::Ready, "reconnecting", TrayIconState::degraded},
      {LinkState::Ready, "failed", TrayIconState::failed},
      {LinkState::Ready, "Connected", TrayIconState::disconnected},
      {LinkState::Ready, std::nullopt, TrayIconState::disconnected},
  };
  auto app = ortavo::shell::FakeApplication::create();
  auto tray = std::make_shared<ortavo_app::tray::TrayState>();
  for (const auto& c : cases) {
    ortavo_app::tray::tray_apply_link_state(tray, *app, c.link, c.tunnel);
    EXPECT_EQ(tray->icon(), c.icon) << c.tunnel.value_or("(none)");
  }

  // Once the interface sends its model, a ready link leaves the icon to it;
  // a link that goes down still shows.
  tray->model_from_main = true;
  ortavo_app::tray::tray_apply_link_state(tray, *app, LinkState::Ready, "connected");
  EXPECT_EQ(tray->icon(), TrayIconState::disconnected);
  ortavo_app::tray::tray_apply_link_state(tray, *app, LinkState::Disconnected, "connected");
  EXPECT_EQ(tray->icon(), TrayIconState::unreachable);
}

}  // namespace
