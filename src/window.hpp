#pragma once
// The main window: showing, fitting and hiding "main", keeping a window inside
// its monitor's work area, and the window commands. The quit path is in
// window_quit.hpp, the shell's event handlers in window_events.hpp.
//
// Every window operation may fail (the window is gone, the shell refuses);
// such failures are dropped, so none of these operations reports one.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"
#include "shell/shell.hpp"

namespace ortavo_app::window {

inline constexpr std::string_view main_label = "main";
inline constexpr std::string_view minimized_switch = "--minimized";
inline constexpr std::string_view quit_requested_event = "quit-requested";
inline constexpr std::string_view foreground_lock_name = "notice-foreground.lock";

// --- placement -------------------------------------------------------------

struct ClampedRect {
  std::int32_t x = 0, y = 0;            // new outer position
  std::uint32_t width = 0, height = 0;  // new outer size
  std::uint32_t inner_width = 0, inner_height = 0;
  double min_width = 0, min_height = 0;  // logical minimum to apply
  bool lowered = false;                  // the minimum had to give way to the work area

  friend bool operator==(const ClampedRect&, const ClampedRect&) = default;
};

// Pure geometry: the outer rectangle, inner size and work area are physical,
// the minimum logical. Grows the window about its centre to its minimum but
// never past the work area, and lowers the minimum while the work area is
// too small for it.
ClampedRect clamp_rect_to_monitor(ortavo::shell::PhysicalRect outer, ortavo::shell::PhysicalSize inner,
                                  ortavo::shell::PhysicalRect work_area, double min_width, double min_height,
                                  double scale);

// What the window module keeps for the application, as a managed state made
// on first use: the labels whose minimum size is lowered right now, and the
// foreground lock while "main" has the focus.
class WindowState {
 public:
  // Lowered: inserts the label and answers true; not lowered: removes it and
  // answers whether it was there (so the configured minimum is set back
  // exactly once).
  bool shrunk_min_size_update(std::string_view label, bool lowered);
  std::vector<std::string> shrunk_min_size_labels() const;

  // Gained: takes "notice-foreground.lock" unless it is held already (a lock
  // that cannot be taken now is tried again at the next gain); lost: lets it go.
  void follow_focus(bool gained);
  // Whether this process holds "notice-foreground.lock".
  bool foreground_lock_held() const;

 private:
  mutable std::mutex shrunk_mutex_;
  std::set<std::string, std::less<>> shrunk_;
  mutable std::mutex foreground_mutex_;
  std::optional<ortavo::platform::files::LockFile> foreground_;
};

std::shared_ptr<WindowState> window_state(ortavo::shell::Application& app);

// None means no minimum at all.
void window_set_min_size(ortavo::shell::Window& window, std::optional<ortavo::shell::LogicalSize> minimum);
void clamp_window_to_monitor(ortavo::shell::Application& app, ortavo::shell::Window& window, double min_width,
                             double min_height);
// Shows the window and keeps it inside its monitor's work area; a minimized
// window is restored first, since a minimized window is never clamped.
void fit_window_to_monitor(ortavo::shell::Application& app, ortavo::shell::Window& window, double min_width,
                           double min_height);

// The minimum of the configured window with this label; an absent value is 0.
ortavo::shell::LogicalSize configured_min_size(const ortavo::shell::AppConfig& config, std::string_view label);

// Whether the shell holds the application's tray icon ("main") and a tray host shows it, as far as is known now.
bool main_tray_exists(ortavo::shell::Application& app);
// Shows, fits and focuses "main"; nothing when there is no such window.
void reveal_main_window(ortavo::shell::Application& app);
// Hides "main" (minimizes it when there is no tray icon to bring it back
// from), then hides its web view.
void hide_main_window(ortavo::shell::Application& app);

// Commands: window_hide and window_reveal act on "main" whoever calls them;
// display_info answers about the calling window.
void window_hide(ortavo::shell::Invocation& invocation);
void window_reveal(ortavo::shell::Invocation& invocation);
void display_info(ortavo::shell::Invocation& invocation);

}  // namespace ortavo_app::window
