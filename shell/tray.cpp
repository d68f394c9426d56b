#include "shell/tray.hpp"

#include <algorithm>

namespace ortavo::shell {

Result<void> validate_tray_image(const TrayImage& image) {
  const auto pixels = std::uint64_t{image.width} * image.height;
  if (pixels == 0 || image.rgba.size() != pixels * 4)
    return std::unexpected(ShellError{std::string(tray_image_invalid_text)});
  return {};
}

Result<void> FakeTrayIcon::record(const char* operation) {
  calls_.emplace_back(operation);
  const auto failing = std::ranges::find(failures_, std::string_view(operation),
                                         [](const auto& failure) -> std::string_view { return failure.first; });
  if (failing != failures_.end()) {
    auto text = failing->second;
    failures_.erase(failing);
    return std::unexpected(ShellError{std::move(text)});
  }
  return {};
}

Result<void> FakeTrayIcon::set_icon(std::optional<TrayImage> image) {
  std::lock_guard lock(mutex_);
  if (auto recorded = record("set_icon"); !recorded) return recorded;
  if (image)
    if (auto valid = validate_tray_image(*image); !valid) return valid;
  options_.icon = std::move(image);
  return {};
}

Result<void> FakeTrayIcon::set_tooltip(std::optional<std::string> tooltip) {
  std::lock_guard lock(mutex_);
  if (auto recorded = record("set_tooltip"); !recorded) return recorded;
  options_.tooltip = std::move(tooltip);
  return {};
}

Result<void> FakeTrayIcon::set_menu(std::shared_ptr<Menu> menu) {
  std::lock_guard lock(mutex_);
  if (auto recorded = record("set_menu"); !recorded) return recorded;
  options_.menu = std::move(menu);
  return {};
}

Result<void> FakeTrayIcon::set_show_menu_on_left_click(bool show) {
  std::lock_guard lock(mutex_);
  if (auto recorded = record("set_show_menu_on_left_click"); !recorded) return recorded;
  options_.menu_on_left_click = show;
  return {};
}

Result<void> FakeTrayIcon::set_show_menu_on_right_click(bool show) {
  std::lock_guard lock(mutex_);
  if (auto recorded = record("set_show_menu_on_right_click"); !recorded) return recorded;
  options_.menu_on_right_click = show;
  return {};
}

Result<PhysicalRect> FakeTrayIcon::rect() {
  std::lock_guard lock(mutex_);
  if (auto recorded = record("rect"); !recorded) return std::unexpected(recorded.error());
  if (!rect_) return std::unexpected(ShellError{std::string(tray_rect_unknown_text)});
  return *rect_;
}

Result<void> FakeTrayIcon::popup_menu() {
  std::lock_guard lock(mutex_);
  if (auto recorded = record("popup_menu"); !recorded) return recorded;
  if (!options_.menu) return std::unexpected(ShellError{std::string(tray_no_menu_text)});
  if (!rect_) return std::unexpected(ShellError{std::string(tray_rect_unknown_text)});
  ++popups_;
  return {};
}

void FakeTrayIcon::fail(std::string operation, std::string text) {
  std::lock_guard lock(mutex_);
  failures_.emplace_back(std::move(operation), std::move(text));
}

void FakeTrayIcon::set_rect(std::optional<PhysicalRect> rect) {
  std::lock_guard lock(mutex_);
  rect_ = rect;
}

std::vector<std::string> FakeTrayIcon::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

TrayIconOptions FakeTrayIcon::state() const {
  std::lock_guard lock(mutex_);
  return options_;
}

int FakeTrayIcon::popups() const {
  std::lock_guard lock(mutex_);
  return popups_;
}

void FakeTrayIcon::click(TrayIconEvent event) {
  TrayIconEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    event.id = options_.id;
    if (rect_) event.rect = *rect_;
    const bool opens_menu = event.kind == TrayIconEvent::Kind::click && event.state == ButtonState::up &&
                            ((event.button == MouseButton::left && options_.menu_on_left_click) ||
                             (event.button == MouseButton::right && options_.menu_on_right_click));
    if (opens_menu && options_.menu) ++popups_;
    handler = options_.on_icon_event;
  }
  // Handlers run without the lock, as they may call back into the icon.
  if (handler) handler(event);
}

void FakeTrayIcon::choose(std::string_view item_id) {
  MenuEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = options_.on_menu_event;
  }
  if (handler) handler(item_id);
}

TrayPresence FakeTrayIcon::presence() const {
  std::lock_guard lock(mutex_);
  return presence_;
}

void FakeTrayIcon::on_presence_changed(TrayPresenceHandler handler) {
  std::lock_guard lock(mutex_);
  presence_handlers_.push_back(std::move(handler));
}

void FakeTrayIcon::set_presence(TrayPresence presence) {
  std::vector<TrayPresenceHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    if (presence_ == presence) return;
    presence_ = presence;
    handlers = presence_handlers_;
  }
  for (const auto& handler : handlers) handler(presence);
}

void FakeTrayService::set_initial_presence(TrayPresence presence) {
  std::lock_guard lock(mutex_);
  initial_presence_ = presence;
}

Result<std::shared_ptr<TrayIcon>> FakeTrayService::create_tray(TrayIconOptions options) {
  std::lock_guard lock(mutex_);
  if (next_failure_) {
    auto text = std::move(*next_failure_);
    next_failure_.reset();
    return std::unexpected(ShellError{std::move(text)});
  }
  if (options.icon)
    if (auto valid = validate_tray_image(*options.icon); !valid) return std::unexpected(valid.error());
  for (const auto& icon : icons_)
    if (icon->id() == options.id) return std::unexpected(ShellError{std::string(tray_id_taken_text)});
  auto icon = std::make_shared<FakeTrayIcon>(std::move(options));
  icon->set_presence(initial_presence_);
  icons_.push_back(icon);
  return icon;
}

std::shared_ptr<TrayIcon> FakeTrayService::tray_by_id(std::string_view id) { return icon(id); }

void FakeTrayService::fail_next_create(std::string text) {
  std::lock_guard lock(mutex_);
  next_failure_ = std::move(text);
}

std::shared_ptr<FakeTrayIcon> FakeTrayService::icon(std::string_view id) const {
  std::lock_guard lock(mutex_);
  for (const auto& icon : icons_)
    if (icon->id() == id) return icon;
  return nullptr;
}

}  // namespace ortavo::shell
