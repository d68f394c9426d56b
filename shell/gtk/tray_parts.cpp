#include "shell/gtk/tray_parts.hpp"

#include <gtk/gtk.h>

#include <string>

namespace ortavo::shell::gtk {

Result<void> on_main_thread(const MainThreadRunner& runner, const std::function<Result<void>()>& work) {
  Result<void> outcome;
  auto ran = run_on_main(runner, [&] { outcome = work(); });
  return ran ? outcome : ran;
}

Result<void> set_on_main_thread(const MainThreadRunner& runner, bool& setting, bool value) {
  return run_on_main(runner, [&] { setting = value; });
}

Result<PhysicalRect> rect_on_main_thread(const MainThreadRunner& runner,
                                         const std::function<std::optional<PhysicalRect>()>& where) {
  std::optional<PhysicalRect> found;
  auto ran = run_on_main(runner, [&] { found = where(); });
  if (!ran) return std::unexpected(ran.error());
  if (!found) return std::unexpected(ShellError{std::string(tray_rect_unknown_text)});
  return *found;
}

Result<std::shared_ptr<GtkNativeMenu>> native_menu(const std::shared_ptr<Menu>& menu) {
  auto native = std::dynamic_pointer_cast<GtkNativeMenu>(menu);
  if (menu && !native) return std::unexpected(ShellError{"the menu was not built by this shell"});
  return native;
}

bool click_opens_menu(MouseButton button, bool on_left_click, bool on_right_click) {
  return (button == MouseButton::left && on_left_click) || (button == MouseButton::right && on_right_click);
}

void popup_menu_above(GtkNativeMenu& menu, int x, int y) {
  const GdkRectangle corner{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(menu.widget()), gdk_get_default_root_window(), &corner, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_SOUTH_WEST, nullptr);
}

}  // namespace ortavo::shell::gtk
