// The tray icon: an RGBA picture, a tooltip, a native menu, and click events with the icon's rectangle on
// screen. Whether the menu opens on a left or a right click is switchable, so the host can take both clicks
// for itself. The real icon lives in shell/gtk/tray.hpp; the recording fake is below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/menu.hpp"
#include "shell/shell.hpp"

namespace ortavo::shell {

struct TrayImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, straight alpha
  bool operator==(const TrayImage&) const = default;
};

enum class MouseButton { left, right, middle };
enum class ButtonState { down, up };

struct TrayIconEvent {
  enum class Kind { click, double_click };
  Kind kind = Kind::click;
  MouseButton button = MouseButton::left;
  ButtonState state = ButtonState::up;  // click only; a double click is reported once, on the second press
  double x = 0, y = 0;                  // the cursor, physical screen pixels
  PhysicalRect rect{};                  // the icon on screen, physical pixels
  std::string id{};                     // the tray icon's id
};
using TrayIconEventHandler = std::function<void(const TrayIconEvent&)>;
using MenuEventHandler = std::function<void(std::string_view item_id)>;

struct TrayIconOptions {
  std::string id;  // "main": the shell's own key for the icon
  // What StatusNotifierItem hosts know the icon by: the application's lasting id (the item's Id) and the name
  // they show for it (its Title); each is the shell's id when empty.
  std::string item_id;
  std::string title;
  std::optional<TrayImage> icon;
  std::optional<std::string> tooltip;
  std::shared_ptr<Menu> menu;
  bool menu_on_left_click = true;
  bool menu_on_right_click = true;
  MenuEventHandler on_menu_event;      // main thread, with the chosen item's id
  TrayIconEventHandler on_icon_event;  // main thread; reported whether or not the click opened the menu
};

inline constexpr std::string_view tray_id_taken_text = "a tray icon with this id exists";
inline constexpr std::string_view tray_rect_unknown_text = "the tray icon's position on screen is unknown";
inline constexpr std::string_view tray_no_menu_text = "the tray icon has no menu";
inline constexpr std::string_view tray_image_invalid_text = "the tray image is not RGBA pixels of its size";

// An image the tray can show: non-empty, four bytes per pixel.
Result<void> validate_tray_image(const TrayImage& image);

// Whether a tray host shows the icon. Learnt after the icon is made, never waited for, and it may change later
// (a tray host that starts or ends).
enum class TrayPresence { pending, shown, not_shown };
using TrayPresenceHandler = std::function<void(TrayPresence)>;

// Operations may be called from any thread; the real icon runs them on the main thread.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  virtual Result<void> set_icon(std::optional<TrayImage> image) = 0;  // none: no picture
  virtual Result<void> set_tooltip(std::optional<std::string> tooltip) = 0;
  virtual Result<void> set_menu(std::shared_ptr<Menu> menu) = 0;
  virtual Result<void> set_show_menu_on_left_click(bool show) = 0;
  virtual Result<void> set_show_menu_on_right_click(bool show) = 0;
  virtual Result<PhysicalRect> rect() = 0;
  // Opens the menu at the icon now; fails when the icon's position is unknown or it has no menu.
  virtual Result<void> popup_menu() = 0;
  virtual TrayPresence presence() const = 0;
  // Called on the main thread at every later change of the presence; never at once.
  virtual void on_presence_changed(TrayPresenceHandler handler) = 0;
};

class TrayService : public Service {
 public:
  std::string_view name() const override { return "tray"; }
  // Makes the icon at once, without waiting for a tray host: whether one shows it is its presence.
  virtual Result<std::shared_ptr<TrayIcon>> create_tray(TrayIconOptions options) = 0;
  virtual std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) = 0;
};

// Records every operation; any of them can be made to fail, and clicks and menu choices can be delivered.
class FakeTrayIcon : public TrayIcon {
 public:
  explicit FakeTrayIcon(TrayIconOptions options) : options_(std::move(options)) {}
  const std::string& id() const override { return options_.id; }
  Result<void> set_icon(std::optional<TrayImage> image) override;
  Result<void> set_tooltip(std::optional<std::string> tooltip) override;
  Result<void> set_menu(std::shared_ptr<Menu> menu) override;
  Result<void> set_show_menu_on_left_click(bool show) override;
  Result<void> set_show_menu_on_right_click(bool show) override;
  Result<PhysicalRect> rect() override;
  Result<void> popup_menu() override;
  TrayPresence presence() const override;
  void on_presence_changed(TrayPresenceHandler handler) override;

  // A tray host takes the icon or lets it go: the handlers hear of it on the calling thread.
  void set_presence(TrayPresence presence);

  // Operation names as recorded: "set_icon", "set_tooltip", "set_menu", "set_show_menu_on_left_click",
  // "set_show_menu_on_right_click", "rect", "popup_menu".
  void fail(std::string operation, std::string text = "tray operation failed");
  void set_rect(std::optional<PhysicalRect> rect);
  std::vector<std::string> calls() const;
  TrayIconOptions state() const;  // the options as changed since creation
  int popups() const;

  // Delivers events as the real icon would, on the calling thread.
  void click(TrayIconEvent event);
  void choose(std::string_view item_id);

 private:
  Result<void> record(const char* operation);

  mutable std::mutex mutex_;
  TrayIconOptions options_;
  std::optional<PhysicalRect> rect_ = PhysicalRect{1800, 1040, 24, 24};
  std::vector<std::string> calls_;
  std::vector<std::pair<std::string, std::string>> failures_;
  int popups_ = 0;
  TrayPresence presence_ = TrayPresence::shown;
  std::vector<TrayPresenceHandler> presence_handlers_;
};

class FakeTrayService : public TrayService {
 public:
  Result<std::shared_ptr<TrayIcon>> create_tray(TrayIconOptions options) override;
  std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) override;

  void fail_next_create(std::string text = "the tray icon could not be made");
  // What later icons start with (a tray host shows them, by default).
  void set_initial_presence(TrayPresence presence);
  std::shared_ptr<FakeTrayIcon> icon(std::string_view id) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<FakeTrayIcon>> icons_;
  std::optional<std::string> next_failure_;
  TrayPresence initial_presence_ = TrayPresence::shown;
};

}  // namespace ortavo::shell
