#include "shell/menu.hpp"

#include <set>

namespace ortavo::shell {
namespace {

Result<void> collect_ids(const std::vector<MenuEntry>& entries, std::set<std::string>& seen) {
  for (const auto& entry : entries) {
    if (entry.kind == MenuEntry::Kind::separator) continue;
    // Menu events name the item by id alone, so two items with one id could not be told apart.
    if (!entry.id.empty() && !seen.insert(entry.id).second)
      return std::unexpected(ShellError{"the menu id " + entry.id + " is given twice"});
    if (entry.kind == MenuEntry::Kind::submenu)
      if (auto nested = collect_ids(entry.children, seen); !nested) return nested;
  }
  return {};
}

MenuEntry* find_entry(std::vector<MenuEntry>& entries, std::string_view id) {
  for (auto& entry : entries) {
    if (entry.kind != MenuEntry::Kind::separator && entry.id == id) return &entry;
    if (auto* nested = find_entry(entry.children, id)) return nested;
  }
  return nullptr;
}

}  // namespace

Result<void> validate_menu(const std::vector<MenuEntry>& entries) {
  std::set<std::string> seen;
  return collect_ids(entries, seen);
}

Result<void> FakeMenu::change(std::string_view id, const std::function<void(MenuEntry&)>& apply) {
  std::lock_guard lock(mutex_);
  if (fail_changes_) return std::unexpected(ShellError{"menu change failed"});
  auto* entry = find_entry(entries_, id);
  if (!entry) return std::unexpected(ShellError{std::string(menu_item_missing_text)});
  apply(*entry);
  return {};
}

Result<void> FakeMenu::set_item_text(std::string_view id, std::string_view text) {
  return change(id, [&](MenuEntry& entry) { entry.text = text; });
}

Result<void> FakeMenu::set_item_enabled(std::string_view id, bool enabled) {
  return change(id, [&](MenuEntry& entry) { entry.enabled = enabled; });
}

std::vector<MenuEntry> FakeMenu::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void FakeMenu::fail_changes(bool fail) {
  std::lock_guard lock(mutex_);
  fail_changes_ = fail;
}

Result<std::shared_ptr<Menu>> FakeMenuService::create_menu(const std::vector<MenuEntry>& entries) {
  std::lock_guard lock(mutex_);
  if (next_failure_) {
    auto text = std::move(*next_failure_);
    next_failure_.reset();
    return std::unexpected(ShellError{std::move(text)});
  }
  if (auto valid = validate_menu(entries); !valid) return std::unexpected(valid.error());
  auto menu = std::make_shared<FakeMenu>(entries);
  menus_.push_back(menu);
  return menu;
}

void FakeMenuService::fail_next_create(std::string text) {
  std::lock_guard lock(mutex_);
  next_failure_ = std::move(text);
}

std::vector<std::shared_ptr<FakeMenu>> FakeMenuService::menus() const {
  std::lock_guard lock(mutex_);
  return menus_;
}

}  // namespace ortavo::shell
