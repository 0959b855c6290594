// The tab listing that the browsers' script prints (tool output): every row it parses is decided
// against a block set, and the action scripts built from the decisions keep to their size limit.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../fuzz_env.h"
#include "web_automation/tab_loop.h"
#include "web_automation/url_text.h"

using namespace zorv;
namespace wa = zorv::web_automation;

namespace {

const wa::BlockedSet& blocked() {
  static const wa::BlockedSet set = [] {
    native_host::Payload payload;
    payload.blocklist = {"example.com", "news.example", "xn--caf-dma.dk"};
    native_host::BlockInfo block;
    block.blocklistId = "b1";
    block.name = "Work \"focus\" & more";
    block.domains = {"example.com", "news.example", "xn--caf-dma.dk"};
    block.source = "activeBlock";
    block.endsAt = 1747314000000;
    block.startedAt = 1747306800000;
    payload.blocks.push_back(block);
    return wa::BlockedSet(std::make_shared<const native_host::Payload>(std::move(payload)),
                          "file:///Applications/Zorv%20Block.app/blocked/index.html");
  }();
  return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto rows = wa::parse_tab_listing(fuzz::as_text(data, size));
  std::vector<wa::TabAction> actions;
  for (const auto& row : rows) {
    fuzz::check(row.url.find('\n') == std::string::npos, "a row across lines");
    if (auto action = wa::decide_tab_action(row, blocked())) {
      fuzz::check(action->window == row.window && action->tab == row.tab,
                  "an action on another tab");
      // What a script sets a tab's address to never holds a control character.
      fuzz::check(!wa::has_control_character(action->target), "a control character for a script");
      if (action->short_target)
        fuzz::check(!wa::has_control_character(*action->short_target),
                    "a control character for a script");
      actions.push_back(std::move(*action));
    }
  }
  std::size_t carried = 0;
  for (auto browser : {wa::SupportedBrowser::Chrome, wa::SupportedBrowser::Safari}) {
    carried = 0;
    for (const auto& script : wa::build_action_scripts(browser, actions)) {
      fuzz::check(script.text.size() <= wa::kMaxActionScriptBytes,
                  "an action script over its limit");
      carried += script.actions;
    }
    fuzz::check(carried <= actions.size(), "more actions sent than decided");
  }
  return 0;
}
