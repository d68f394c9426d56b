// Native menus: built from a description of items with ids, texts and enabled states, separators and
// submenus; an item's text and enabled state can be changed in place afterwards. The tray carries one.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace ortavo::shell {

struct MenuEntry {
  enum class Kind { item, separator, submenu };
  Kind kind = Kind::item;
  std::string id;  // what the menu event reports when the item is chosen; unused for separators
  std::string text;
  bool enabled = true;
  std::vector<MenuEntry> children;  // submenu only

  static MenuEntry item(std::string id, std::string text, bool enabled = true) {
    return {Kind::item, std::move(id), std::move(text), enabled, {}};
  }
  static MenuEntry separator() { return {Kind::separator, {}, {}, true, {}}; }
  static MenuEntry submenu(std::string id, std::string text, bool enabled, std::vector<MenuEntry> children) {
    return {Kind::submenu, std::move(id), std::move(text), enabled, std::move(children)};
  }
  bool operator==(const MenuEntry&) const = default;
};

inline constexpr std::string_view menu_item_missing_text = "the menu has no item with this id";

// A built menu. Operations may be called from any thread; the real one runs them on the main thread.
class Menu {
 public:
  virtual ~Menu() = default;
  virtual Result<void> set_item_text(std::string_view id, std::string_view text) = 0;
  virtual Result<void> set_item_enabled(std::string_view id, bool enabled) = 0;
};

// One item of a built menu, kept to change it in place (the tray's traffic line).
struct MenuItemRef {
  std::shared_ptr<Menu> menu;
  std::string id;
  Result<void> set_text(std::string_view text) const { return menu->set_item_text(id, text); }
};

class MenuService : public Service {
 public:
  std::string_view name() const override { return "menu"; }
  // Fails when an item id is given twice or an item cannot be made; nothing is built then.
  virtual Result<std::shared_ptr<Menu>> create_menu(const std::vector<MenuEntry>& entries) = 0;
};

// The checks every menu service makes before it builds anything.
Result<void> validate_menu(const std::vector<MenuEntry>& entries);

// Records every menu and change; fail_next_create or fail_changes make the next operations fail.
class FakeMenu : public Menu {
 public:
  explicit FakeMenu(std::vector<MenuEntry> entries) : entries_(std::move(entries)) {}
  Result<void> set_item_text(std::string_view id, std::string_view text) override;
  Result<void> set_item_enabled(std::string_view id, bool enabled) override;
  std::vector<MenuEntry> entries() const;
  void fail_changes(bool fail);

 private:
  Result<void> change(std::string_view id, const std::function<void(MenuEntry&)>& apply);

  mutable std::mutex mutex_;
  std::vector<MenuEntry> entries_;
  bool fail_changes_ = false;
};

class FakeMenuService : public MenuService {
 public:
  Result<std::shared_ptr<Menu>> create_menu(const std::vector<MenuEntry>& entries) override;
  void fail_next_create(std::string text = "menu creation failed");
  std::vector<std::shared_ptr<FakeMenu>> menus() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<FakeMenu>> menus_;
  std::optional<std::string> next_failure_;
};

}  // namespace ortavo::shell
