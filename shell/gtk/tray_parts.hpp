#pragma once
// What the two tray icons (GtkStatusIcon and StatusNotifierItem) share: work on the main thread with its
// outcome, the icon's rectangle, the menu as this shell's own, which clicks open it and where it opens.

#include <functional>
#include <memory>
#include <optional>

#include "shell/gtk/menu.hpp"
#include "shell/tray.hpp"

namespace ortavo::shell::gtk {

// Runs `work` on the main thread and waits; its outcome, or why it could not run there.
Result<void> on_main_thread(const MainThreadRunner& runner, const std::function<Result<void>()>& work);

// Sets one of the icon's main-thread settings there.
Result<void> set_on_main_thread(const MainThreadRunner& runner, bool& setting, bool value);

// The rectangle `where` finds on the main thread; the tray's "rectangle unknown" failure when it finds none.
Result<PhysicalRect> rect_on_main_thread(const MainThreadRunner& runner,
                                         const std::function<std::optional<PhysicalRect>()>& where);

// The menu as a menu this shell built (none stays none); another shell's menu is refused.
Result<std::shared_ptr<GtkNativeMenu>> native_menu(const std::shared_ptr<Menu>& menu);

// Whether a click of `button` opens the menu, by the icon's two settings.
bool click_opens_menu(MouseButton button, bool on_left_click, bool on_right_click);

// Main thread only: opens the menu with its bottom edge at the screen point (x, y).
void popup_menu_above(GtkNativeMenu& menu, int x, int y);

}  // namespace ortavo::shell::gtk
