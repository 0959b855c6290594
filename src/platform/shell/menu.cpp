#include "platform/shell/menu.h"

#include <algorithm>

namespace zorv::platform::shell {

MenuItemPtr MenuItem::normal(std::string id, std::string text, std::string accelerator,
                             bool enabled) {
  auto item = std::make_shared<MenuItem>();
  item->kind = Kind::Normal;
  item->id = std::move(id);
  item->text = std::move(text);
  item->accelerator = std::move(accelerator);
  item->enabled = enabled;
  return item;
}

MenuItemPtr MenuItem::separator() {
  auto item = std::make_shared<MenuItem>();
  item->kind = Kind::Separator;
  return item;
}

MenuItemPtr MenuItem::predefined_item(PredefinedItem which, std::string text) {
  auto item = std::make_shared<MenuItem>();
  item->kind = Kind::Predefined;
  item->predefined = which;
  item->text = std::move(text);
  return item;
}

MenuItemPtr MenuItem::make_submenu(std::shared_ptr<Menu> menu) {
  auto item = std::make_shared<MenuItem>();
  item->kind = Kind::Submenu;
  item->text = menu->title();
  item->submenu = std::move(menu);
  return item;
}

std::shared_ptr<Menu> Menu::create(std::string title) {
  return std::shared_ptr<Menu>(new Menu(std::move(title)));
}

void Menu::adopt(const MenuItemPtr& item) {
  if (item->kind == MenuItem::Kind::Submenu && item->submenu)
    item->submenu->parent_ = weak_from_this();
}

void Menu::append(MenuItemPtr item) {
  adopt(item);
  items_.push_back(std::move(item));
  changed();
}

void Menu::insert(MenuItemPtr item, size_t position) {
  adopt(item);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(position, items_.size())),
                std::move(item));
  changed();
}

bool Menu::remove(const MenuItemPtr& item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return false;
  items_.erase(it);
  changed();
  return true;
}

void Menu::set_item_text(const MenuItemPtr& item, std::string text) {
  item->text = std::move(text);
  changed();
}

MenuItemPtr Menu::find_by_id(std::string_view id) const {
  for (const auto& item : items_)
    if (!item->id.empty() && item->id == id) return item;
  return nullptr;
}

std::shared_ptr<Menu> Menu::find_submenu(std::string_view title) const {
  for (const auto& item : items_)
    if (item->kind == MenuItem::Kind::Submenu && item->submenu && item->submenu->title() == title)
      return item->submenu;
  return nullptr;
}

void Menu::set_on_change(std::function<void()> on_change) {
  on_change_ = std::move(on_change);
}

void Menu::changed() {
  // Copy first: a re-render may replace the hook.
  for (auto menu = shared_from_this(); menu; menu = menu->parent_.lock()) {
    if (menu->on_change_) {
      auto hook = menu->on_change_;
      hook();
      return;
    }
  }
}

std::shared_ptr<Menu> default_app_menu(std::string_view product_name) {
  using P = PredefinedItem;
  std::string name(product_name);
  auto root = Menu::create();

  auto app = Menu::create(name);
  app->append(MenuItem::predefined_item(P::About, "About " + name));
  app->append(MenuItem::separator());
  app->append(MenuItem::predefined_item(P::Services, "Services"));
  app->append(MenuItem::separator());
  app->append(MenuItem::predefined_item(P::Hide, "Hide " + name));
  app->append(MenuItem::predefined_item(P::HideOthers, "Hide Others"));
  app->append(MenuItem::predefined_item(P::ShowAll, "Show All"));
  app->append(MenuItem::separator());
  app->append(MenuItem::predefined_item(P::Quit, "Quit " + name));
  root->append(MenuItem::make_submenu(app));

  auto file = Menu::create("File");
  file->append(MenuItem::predefined_item(P::CloseWindow, "Close Window"));
  root->append(MenuItem::make_submenu(file));

  auto edit = Menu::create("Edit");
  edit->append(MenuItem::predefined_item(P::Undo, "Undo"));
  edit->append(MenuItem::predefined_item(P::Redo, "Redo"));
  edit->append(MenuItem::separator());
  edit->append(MenuItem::predefined_item(P::Cut, "Cut"));
  edit->append(MenuItem::predefined_item(P::Copy, "Copy"));
  edit->append(MenuItem::predefined_item(P::Paste, "Paste"));
  edit->append(MenuItem::predefined_item(P::SelectAll, "Select All"));
  root->append(MenuItem::make_submenu(edit));

  auto view = Menu::create("View");
  view->append(MenuItem::predefined_item(P::Fullscreen, "Toggle Full Screen"));
  root->append(MenuItem::make_submenu(view));

  auto window = Menu::create("Window");
  window->append(MenuItem::predefined_item(P::Minimize, "Minimize"));
  window->append(MenuItem::predefined_item(P::Maximize, "Zoom"));
  window->append(MenuItem::separator());
  window->append(MenuItem::predefined_item(P::CloseWindow, "Close Window"));
  root->append(MenuItem::make_submenu(window));

  root->append(MenuItem::make_submenu(Menu::create("Help")));
  return root;
}

}  // namespace zorv::platform::shell
