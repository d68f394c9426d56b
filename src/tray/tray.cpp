#include "tray/tray.hpp"

namespace ortavo_app::tray {

std::string_view tray_icon_state_name(TrayIconState state) {
  switch (state) {
    case TrayIconState::disconnected: return "disconnected";
    case TrayIconState::working: return "working";
    case TrayIconState::protected_: return "protected";
    case TrayIconState::degraded: return "degraded";
    case TrayIconState::failed: return "failed";
    case TrayIconState::unreachable: return "unreachable";
  }
  return "unreachable";
}

TrayIconState tray_icon_for(ortavo::ipc::LinkState link, const std::optional<std::string>& tunnel) {
  if (link != ortavo::ipc::LinkState::Ready) return TrayIconState::unreachable;
  if (!tunnel) return TrayIconState::disconnected;
  const std::string_view state = *tunnel;
  if (state == "connected") return TrayIconState::protected_;
  if (state == "connecting" || state == "preparing" || state == "stopping") return TrayIconState::working;
  if (state == "reconnecting") return TrayIconState::degraded;
  if (state == "failed") return TrayIconState::failed;
  return TrayIconState::disconnected;
}

TrayIconState TrayState::icon() const {
  std::lock_guard lock(mutex_);
  return icon_;
}

bool TrayState::model_received() const {
  std::lock_guard lock(mutex_);
  return model_received_;
}

void TrayState::set_model_received(bool received) {
  std::lock_guard lock(mutex_);
  model_received_ = received;
}

void tray_apply_link_state(TrayState& tray, ortavo::shell::Application& app, ortavo::ipc::LinkState link,
                           const std::optional<std::string>& tunnel) {
  (void)app;  // the icon, menu and panel refresh go through it once the tray exists
  std::lock_guard lock(tray.mutex_);
  // The interface's own model wins while the link is up.
  if (tray.model_received_ && link == ortavo::ipc::LinkState::Ready) return;
  tray.icon_ = tray_icon_for(link, tunnel);
}

}  // namespace ortavo_app::tray
