#include "tray/tray.hpp"

#include <pthread.h>

#include <thread>
#include <utility>

#include "context.hpp"
#include "ipc/bridge.hpp"
#include "journal.hpp"
#include "tray/panel.hpp"
#include "window.hpp"
#include "window_quit.hpp"

namespace ortavo_app::tray {

namespace shell = ortavo::shell;
using ortavo::ipc::LinkState;

namespace {

void start_request_thread(std::function<void()> work) {
  try {
    std::thread thread([work = std::move(work)] {
      pthread_setname_np(pthread_self(), "ortavo-tray-pan");
      work();
    });
    thread.detach();
  } catch (const std::system_error&) {
    // A thread that cannot be started is a click that does nothing.
  }
}

template <class T>
bool store_if_changed(std::optional<T>& slot, const T& value) {
  const bool changed = !slot || *slot != value;
  slot = value;
  return changed;
}

LinkState bridge_link(shell::Application& app) {
  auto bridge = app.state<ipc::ServiceBridge>();
  return bridge ? bridge->link_state() : LinkState::Disconnected;
}

void apply_link_state_now(TrayState& tray, shell::Application& app, LinkState link,
                          const std::optional<std::string>& tunnel) {
  // From the main window's first model on, it decides the icon while the link is up.
  if (tray.model_from_main && link == LinkState::Ready) return;
  tray.current_model.icon = tray_icon_for(link, tunnel);
  tray_model_reset_status(tray.current_model, link);
  tray_refresh(tray, app);
  tray_panel_push_model(app, tray);
}

// What the panel shows of a model: all of it but what only the icon, its tooltip and the menu show.
std::string panel_face(TrayModel model) {
  model.tooltip.clear();
  model.traffic_label.clear();
  model.support_unread = false;
  model.website_label.clear();
  return serialize_tray_panel_model(model);
}

}  // namespace

TrayState::TrayState() : TrayState(nullptr, std::nullopt, false) {}

TrayState::TrayState(std::shared_ptr<shell::TrayIcon> icon, std::optional<shell::MenuItemRef> traffic, bool unavailable)
    : tray_icon(std::move(icon)),
      current_model(tray_model_default()),
      traffic_item(std::move(traffic)),
      start_request(start_request_thread) {
  last_tooltip = current_model.tooltip;
  last_menu_signature = tray_menu_signature(current_model);
  last_traffic_text = current_model.traffic_label;
  last_icon = {current_model.icon, current_model.support_unread};
  panel_unavailable = unavailable;
}

TrayModel tray_panel_model_snapshot(const TrayState& tray) { return tray.current_model; }

void attach_tray_handlers(shell::TrayIconOptions& options, shell::Application& app, TrayMenuActions actions) {
  std::weak_ptr<shell::Application> weak = app.shared_from_this();
  options.on_menu_event = [weak, actions = std::move(actions)](std::string_view id) {
    if (auto app = weak.lock()) on_tray_menu_event(*app, id, actions);
  };
  options.on_icon_event = [weak](const shell::TrayIconEvent& event) {
    if (auto app = weak.lock()) panel::on_tray_icon_event(*app, event);
  };
}

void register_tray_state(shell::Application& app, std::shared_ptr<shell::TrayIcon> icon,
                         shell::MenuItemRef traffic_item, bool panel_unavailable, TrayPicture picture) {
  auto tray = std::make_shared<TrayState>(std::move(icon), std::move(traffic_item), panel_unavailable);
  tray->tray_png = picture.png;
  tray->decode_tray_image = std::move(picture.decode);
  (void)app.manage(std::move(tray));
}

void tray_model_reset_status(TrayModel& model, LinkState link) {
  if (link == LinkState::Ready) return;
  const std::string unavailable = model.panel ? model.panel->unavailable_label : std::string(no_data_text);
  model.icon = TrayIconState::unreachable;
  model.tooltip = std::string(context::product_name) + " \u2014 " + unavailable;
  model.traffic_label = unavailable;
  model.can_connect = false;
  model.can_disconnect = false;
  model.panel.reset();
}

void tray_apply_link_state(const std::shared_ptr<TrayState>& tray, shell::Application& app, LinkState link,
                           const std::optional<std::string>& tunnel) {
  if (!tray) return;
  // Not waited for: the service-link task goes on, and the main thread takes the changes in the order posted.
  (void)app.run_on_main([tray, weak = std::weak_ptr<shell::Application>(app.shared_from_this()), link, tunnel] {
    if (auto app = weak.lock()) apply_link_state_now(*tray, *app, link, tunnel);
  });
}

void tray_refresh(TrayState& tray, shell::Application& app) {
  const TrayModel& snapshot = tray.current_model;
  const auto& icon = tray.tray_icon;

  const std::pair<TrayIconState, bool> pair{snapshot.icon, snapshot.support_unread};
  const bool icon_changed = std::exchange(tray.last_icon, pair) != pair;
  if (icon_changed && icon)
    (void)icon->set_icon(tray_icon_image(tray.tray_png, tray.decode_tray_image, pair.first, pair.second));

  if (store_if_changed(tray.last_tooltip, snapshot.tooltip) && icon) (void)icon->set_tooltip(snapshot.tooltip);

  const std::string signature = tray_menu_signature(snapshot);
  if (store_if_changed(tray.last_menu_signature, signature)) {
    // A menu that cannot be built leaves the old one; the signature stays, so the same model is not tried again.
    auto menu = build_tray_menu(app, snapshot);
    if (!menu) return;
    if (icon) (void)icon->set_menu(menu->menu);
    tray.traffic_item = menu->traffic_item;
    tray.last_traffic_text = snapshot.traffic_label;
    return;
  }
  if (!store_if_changed(tray.last_traffic_text, snapshot.traffic_label)) return;
  if (tray.traffic_item) (void)tray.traffic_item->set_text(snapshot.traffic_label);
}

void tray_panel_push_model(shell::Application& app, TrayState& tray) {
  // A new panel window asks for the model itself.
  if (!app.window(tray_panel_label)) return tray.last_panel_face.reset();
  // The desktop window manager's corner and dark-mode attributes have no counterpart here.
  // A model that changes nothing the panel shows (the menu's traffic totals, each second while connected) is
  // not sent: each one would wake the panel's web process for nothing.
  std::string face = panel_face(tray.current_model);
  if (face == tray.last_panel_face) return;
  auto payload = ortavo::json::parse(serialize_tray_panel_model(tray.current_model));
  if (!payload) return;
  if (app.emit_to(tray_panel_label, tray_panel_model_event, payload->value)) tray.last_panel_face = std::move(face);
}

std::expected<TrayModel, std::string> require_tray_panel(const TrayState& tray, std::string_view label) {
  if (label != tray_panel_label) return std::unexpected(std::string(panel_only_text));
  return tray_panel_model_snapshot(tray);
}

void tray_update(shell::Invocation& invocation) {
  auto window = invocation.window();
  if (!window) return invocation.reject_text(std::move(window.error()));
  auto tray = invocation.state<TrayState>("tray");
  if (!tray) return invocation.reject_text(std::move(tray.error()));
  auto value = invocation.json_arg("model");
  if (!value) return invocation.reject_text(std::move(value.error()));
  auto model = tray_model_decode(*value);
  if (!model) return invocation.reject_text(invocation.invalid_args("model", model.error()));

  const std::string& label = (*window)->label();
  if (label == tray_panel_label) return invocation.reject_text(std::string(panel_model_refused_text));
  // A detached support window has no say over the tray.
  if (label != window::main_label) return (void)invocation.resolve(nullptr);

  (*tray)->model_from_main = true;
  tray_model_reset_status(*model, bridge_link(invocation.app()));
  (*tray)->current_model = std::move(*model);
  tray_refresh(**tray, invocation.app());
  tray_panel_push_model(invocation.app(), **tray);
  invocation.resolve(nullptr);
}

void tray_panel_get_model(shell::Invocation& invocation) {
  auto window = invocation.window();
  if (!window) return invocation.reject_text(std::move(window.error()));
  auto tray = invocation.state<TrayState>("tray");
  if (!tray) return invocation.reject_text(std::move(tray.error()));
  auto model = require_tray_panel(**tray, (*window)->label());
  if (!model) return invocation.reject_text(std::move(model.error()));
  // As written, field by field: a parsed value would reach the panel with its members sorted.
  invocation.resolve_text(serialize_tray_panel_model(*model));
}

std::expected<void, std::string> tray_panel_action(shell::Application& app, TrayState& tray, std::string_view label,
                                                   std::string_view command,
                                                   const std::optional<std::string>& location_id) {
  if (label != tray_panel_label) return std::unexpected(std::string(panel_only_text));
  // One snapshot decides: a model that changes meanwhile does not change the decision.
  const TrayModel s = tray_panel_model_snapshot(tray);
  const std::optional<std::string> current = s.panel ? s.panel->location_id : std::nullopt;
  if (location_id && command != "location") return std::unexpected(std::string(unexpected_location_text));

  const auto unavailable = [] { return std::unexpected(std::string(action_unavailable_text)); };
  const auto leave = [&] {
    panel::hide_tray_panel(app);
    window::reveal_main_window(app);
  };
  const auto send = [&](std::string name,
                        std::optional<std::string> id = std::nullopt) -> std::expected<void, std::string> {
    auto sent = emit_tray_command(app, {std::move(name), std::move(id)});
    if (!sent) return std::unexpected(sent.error().text);
    return {};
  };

  if (command == "open") {
    leave();
    return {};
  }
  if (command == "quit") {
    panel::hide_tray_panel(app);
    window::request_quit(app);
    return {};
  }
  if (command == "settings" || command == "locations") {
    leave();
    return send(std::string(command));
  }
  if (command == "update") {
    if (!s.update_available || !s.can_apply_update) return unavailable();
    leave();
    return send("update");
  }
  if (command == "connect") {
    if (!s.can_connect) return unavailable();
    // Without a location of its own the interface asks for one in the main window.
    if (!current) leave();
    return send("connect");
  }
  if (command == "disconnect") {
    if (!s.can_disconnect) return unavailable();
    return send("disconnect");
  }
  if (command == "location") {
    if (!location_id || !(s.can_connect || s.can_disconnect)) return unavailable();
    if (s.icon == TrayIconState::working || s.icon == TrayIconState::unreachable) return unavailable();
    const std::size_t shown = std::min(s.favorites.size(), menu_favorites);
    const bool favorite = std::any_of(s.favorites.begin(), s.favorites.begin() + static_cast<std::ptrdiff_t>(shown),
                                      [&](const TrayLocation& l) { return l.id == *location_id; });
    if (!favorite) return unavailable();
    const bool up = s.icon == TrayIconState::protected_ || s.icon == TrayIconState::degraded;
    if (up && current == location_id) return {};
    if (up) leave();
    return send("location", *location_id);
  }
  return unavailable();
}

void tray_panel_command(shell::Invocation& invocation) {
  auto window = invocation.window();
  if (!window) return invocation.reject_text(std::move(window.error()));
  auto tray = invocation.state<TrayState>("tray");
  if (!tray) return invocation.reject_text(std::move(tray.error()));
  auto command = invocation.arg<std::string>("command");
  if (!command) return invocation.reject_text(std::move(command.error()));
  auto location_id = invocation.optional_arg<std::string>("locationId");
  if (!location_id) return invocation.reject_text(std::move(location_id.error()));
  auto done = tray_panel_action(invocation.app(), **tray, (*window)->label(), *command, *location_id);
  if (!done) return invocation.reject_text(std::move(done.error()));
  invocation.resolve(nullptr);
}

}  // namespace ortavo_app::tray
