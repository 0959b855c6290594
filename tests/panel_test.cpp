// The main panel: the conversion of the native window, the panel facility and the forwarding of
// mouse events to the window's delegate.
#include "platform/panel/panel.h"

#include <gtest/gtest.h>

#include <set>

#include "support/headless_app.h"

namespace zorv::platform::panel {
namespace {

using namespace shell;
using testing::HeadlessApp;

class RecordingDelegate final : public WindowDelegate {
 public:
  explicit RecordingDelegate(std::set<std::string> handles) : handles_(std::move(handles)) {}
  bool responds_to(std::string_view selector) const override {
    return handles_.count(std::string(selector)) > 0;
  }
  void perform(std::string_view selector, const Json&) override { seen.emplace_back(selector); }
  std::vector<std::string> seen;

 private:
  std::set<std::string> handles_;
};

TEST(MainPanel, ConversionChangesTheClassOnceRegisteredAndKeepsThePanelByLabel) {
  HeadlessApp h;
  h.open_window("main");
  auto panel = to_panel(h.app(), "main");
  ASSERT_TRUE(panel) << panel.error();
  auto props = h.backend().window("main")->native;
  EXPECT_EQ(props.class_name, "MainPanel");
  EXPECT_FALSE(props.becomes_key_only_if_needed);
  EXPECT_FALSE(props.hides_on_deactivate);
  EXPECT_TRUE(props.works_when_modal);
  EXPECT_FALSE(props.floating_panel);
  EXPECT_EQ(props.subview_autoresizing_mask, 18u);

  // The class answers for itself, whatever the properties say.
  (*panel)->set_floating_panel(true);
  (*panel)->set_hides_on_deactivate(true);
  EXPECT_TRUE((*panel)->can_become_key_window());
  EXPECT_TRUE((*panel)->can_become_main_window());
  EXPECT_FALSE((*panel)->is_floating_panel());
  EXPECT_FALSE((*panel)->hides_on_deactivate());
  EXPECT_FALSE((*panel)->becomes_key_only_if_needed());

  auto found = get_webview_panel(h.app(), "main");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, *panel);
  EXPECT_FALSE(get_webview_panel(h.app(), "other"));

  // A window built again reuses the class.
  h.open_window("keeps-the-loop-alive");
  ASSERT_TRUE(h.app().destroy("main"));
  h.open_window("main");
  ASSERT_TRUE(to_panel(h.app(), "main"));
  EXPECT_EQ(panel_class_registrations(), 1);
}

TEST(MainPanel, ConversionFailsWithoutANativeWindow) {
  HeadlessApp h;
  h.backend().fail_native_windows(true);
  h.open_window("main");
  auto panel = to_panel(h.app(), "main");
  ASSERT_FALSE(panel);
  EXPECT_EQ(panel.error().rfind("Failed to get NSWindow: ", 0), 0u) << panel.error();
  EXPECT_FALSE(get_webview_panel(h.app(), "main"));
}

TEST(MainPanel, MouseEventsReachOnlyADelegateThatHandlesThem) {
  HeadlessApp h;
  h.open_window("main");
  h.open_window("plain");
  auto delegate = std::make_shared<RecordingDelegate>(std::set<std::string>{"mouseEntered:"});
  for (const char* label : {"main", "plain"})
    ASSERT_TRUE(
        h.app().update_native_window(label, [&](NativeWindowProps& p) { p.delegate = delegate; }));
  ASSERT_TRUE(to_panel(h.app(), "main"));

  deliver_mouse_event(h.app(), "main", "mouseMoved:", Json::object());  // not handled: dropped
  deliver_mouse_event(h.app(), "main", "mouseEntered:", Json::object());
  deliver_mouse_event(h.app(), "main", "keyDown:", Json::object());  // not forwarded at all
  deliver_mouse_event(h.app(), "plain",
                      "mouseEntered:", Json::object());  // a plain window keeps it
  EXPECT_EQ(delegate->seen, std::vector<std::string>{"mouseEntered:"});
}

TEST(MainPanel, AnEventHandlerReplacesTheDelegateUntilItIsRemoved) {
  HeadlessApp h;
  h.open_window("main");
  auto own = std::make_shared<RecordingDelegate>(std::set<std::string>{});
  ASSERT_TRUE(
      h.app().update_native_window("main", [&](NativeWindowProps& p) { p.delegate = own; }));
  auto panel = *to_panel(h.app(), "main");

  panel->set_event_handler(nullptr);  // nothing remembered yet: nothing happens
  EXPECT_EQ(h.backend().window("main")->native.delegate, own);

  auto handler = std::make_shared<RecordingDelegate>(std::set<std::string>{"mouseMoved:"});
  panel->set_event_handler(handler);
  EXPECT_EQ(h.backend().window("main")->native.delegate, handler);
  deliver_mouse_event(h.app(), "main", "mouseMoved:", Json::object());
  EXPECT_EQ(handler->seen.size(), 1u);

  panel->set_event_handler(nullptr);
  EXPECT_EQ(h.backend().window("main")->native.delegate, own);
}

TEST(MainPanel, ToWindowUndoesTheConversionOnlyWhileTheFacilityKeepsThePanel) {
  HeadlessApp h;
  h.open_window("main");
  auto panel = *to_panel(h.app(), "main");
  panel->set_released_when_closed(false);
  EXPECT_EQ(panel->to_window(), std::optional<std::string>("main"));
  auto props = h.backend().window("main")->native;
  EXPECT_EQ(props.class_name, "NSWindow");
  EXPECT_TRUE(props.released_when_closed);
  EXPECT_FALSE(get_webview_panel(h.app(), "main"));

  auto again = *to_panel(h.app(), "main");
  panel_manager(h.app()).remove("main");
  EXPECT_EQ(again->to_window(), std::nullopt);
  EXPECT_EQ(h.backend().window("main")->native.class_name, "MainPanel");
}

TEST(MainPanel, OperationsReachTheWindow) {
  HeadlessApp h;
  h.open_window("main");
  auto panel = *to_panel(h.app(), "main");
  panel->hide();
  EXPECT_FALSE(panel->is_visible());
  panel->order_front_regardless();
  auto w = *h.backend().window("main");
  EXPECT_TRUE(w.visible);
  EXPECT_FALSE(w.focused);
  panel->show_and_make_key();
  EXPECT_TRUE(h.backend().window("main")->focused);
  panel->set_level(4);
  panel->set_collection_behavior(0x151);
  panel->set_style_mask(0x808F);
  panel->set_content_size(700, 650);
  panel->set_transparent(true);
  w = *h.backend().window("main");
  EXPECT_EQ(w.native.level, 4);
  EXPECT_EQ(w.native.collection_behavior, 0x151u);
  EXPECT_EQ(w.native.style_mask, 0x808Fu);
  EXPECT_EQ(w.inner_size.width, 700);
  EXPECT_FALSE(w.native.opaque);
  ASSERT_TRUE(w.native.background);
  EXPECT_EQ(w.native.background->alpha, 0);
}

}  // namespace
}  // namespace zorv::platform::panel
