// The application menu as a tree that the shell renders. Items keep their identity, so a caller
// can keep an item aside, remove it and append it again later. Mutate menus on the main thread
// only: every change re-renders the installed application menu.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv::platform::shell {

class Menu;

// Items whose behaviour the shell supplies.
enum class PredefinedItem {
  About,
  Services,
  Hide,
  HideOthers,
  ShowAll,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Fullscreen,
  Minimize,
  Maximize,  // titled "Zoom" in the default menu
  BringAllToFront,
};

struct MenuItem {
  enum class Kind { Normal, Separator, Predefined, Submenu };

  Kind kind = Kind::Normal;
  std::string id;  // menu events carry it; empty for separators and predefined items
  std::string text;
  std::string accelerator;  // "CmdOrCtrl+=", empty for none
  bool enabled = true;
  PredefinedItem predefined = PredefinedItem::About;
  std::shared_ptr<Menu> submenu;

  static std::shared_ptr<MenuItem> normal(std::string id, std::string text,
                                          std::string accelerator = {}, bool enabled = true);
  static std::shared_ptr<MenuItem> separator();
  static std::shared_ptr<MenuItem> predefined_item(PredefinedItem which, std::string text);
  static std::shared_ptr<MenuItem> make_submenu(std::shared_ptr<Menu> menu);
};

using MenuItemPtr = std::shared_ptr<MenuItem>;

class Menu : public std::enable_shared_from_this<Menu> {
 public:
  static std::shared_ptr<Menu> create(std::string title = {});

  const std::string& title() const { return title_; }
  const std::vector<MenuItemPtr>& items() const { return items_; }

  void append(MenuItemPtr item);
  void insert(MenuItemPtr item, size_t position);
  // False when the item is not in this menu.
  bool remove(const MenuItemPtr& item);
  void set_item_text(const MenuItemPtr& item, std::string text);

  // In this menu only, not in submenus.
  MenuItemPtr find_by_id(std::string_view id) const;
  // The first submenu among the items with this title.
  std::shared_ptr<Menu> find_submenu(std::string_view title) const;

  // The root calls this after any change in the tree below it.
  void set_on_change(std::function<void()> on_change);

 private:
  explicit Menu(std::string title) : title_(std::move(title)) {}
  void adopt(const MenuItemPtr& item);
  void changed();

  std::string title_;
  std::vector<MenuItemPtr> items_;
  std::weak_ptr<Menu> parent_;
  std::function<void()> on_change_;
};

// The shell's default application menu: the application submenu (titled with the product name),
// "File", "Edit", "View", "Window" (with the predefined "Zoom") and "Help".
std::shared_ptr<Menu> default_app_menu(std::string_view product_name);

// "CmdOrCtrl+Shift+=" split into modifiers and key; nullopt when malformed. Inline because the
// window-system module, which links no core code, renders accelerators too.
struct Accelerator {
  bool primary = false;  // Command on macOS, Control elsewhere
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  std::string key;  // one character or a key name ("F5", "Escape")
};
inline std::optional<Accelerator> parse_accelerator(std::string_view text) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  Accelerator acc;
  while (!text.empty()) {
    // The last token is the key and may itself be "+" ("Ctrl++").
    size_t plus = text.find('+', 1);
    if (plus == std::string_view::npos) {
      acc.key = std::string(text);
      return acc;
    }
    std::string mod = lower(text.substr(0, plus));
    text.remove_prefix(plus + 1);
    if (mod == "cmdorctrl" || mod == "commandorcontrol" || mod == "cmd" || mod == "command")
      acc.primary = true;
    else if (mod == "ctrl" || mod == "control")
      acc.control = true;
    else if (mod == "shift")
      acc.shift = true;
    else if (mod == "alt" || mod == "option")
      acc.alt = true;
    else if (mod == "super" || mod == "meta")
      acc.super = true;
    else
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace zorv::platform::shell
