#pragma once
// The tray's managed state, as far as the service link needs it today: the
// icon state that the link and tunnel states give while the interface has not
// supplied a model of its own. It is registered (under "tray") only when a
// tray icon exists; the icon, menu and panel arrive with the tray itself.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ortavo-ipc/client_error.hpp"
#include "shell/shell.hpp"

namespace ortavo_app::tray {

enum class TrayIconState { disconnected, working, protected_, degraded, failed, unreachable };

// "disconnected", "working", "protected", "degraded", "failed", "unreachable".
std::string_view tray_icon_state_name(TrayIconState state);

// The icon for a link and tunnel state: unreachable unless the link is ready,
// then by the tunnel's state text.
TrayIconState tray_icon_for(ortavo::ipc::LinkState link, const std::optional<std::string>& tunnel);

class TrayState {
 public:
  TrayIconState icon() const;
  bool model_received() const;
  void set_model_received(bool received);

 private:
  friend void tray_apply_link_state(TrayState&, ortavo::shell::Application&, ortavo::ipc::LinkState,
                                    const std::optional<std::string>&);
  mutable std::mutex mutex_;
  TrayIconState icon_ = TrayIconState::unreachable;
  bool model_received_ = false;
};

// Follows the link: keeps the icon state the link and tunnel give, unless the
// interface has supplied its model and the link is ready. Reports nothing.
void tray_apply_link_state(TrayState& tray, ortavo::shell::Application& app, ortavo::ipc::LinkState link,
                           const std::optional<std::string>& tunnel);

}  // namespace ortavo_app::tray
