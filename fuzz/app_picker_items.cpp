// The app picker's items as the dialog hands them back (paths or "file:" URLs): each becomes a
// name or is skipped, and every name is UTF-8 for the page.
#include <string>
#include <vector>

#include "commands/apps.h"
#include "fuzz_env.h"
#include "support/text.h"

using namespace zorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> items;
  std::string_view rest = fuzz::as_text(data, size);
  for (;;) {
    const std::size_t nl = rest.find('\n');
    items.emplace_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  const auto names = commands::apps::picked_names(items);
  fuzz::check(names.size() <= items.size(), "more names than items");
  for (const auto& name : names) fuzz::check(text::is_valid_utf8(name), "a name that is not UTF-8");
  return 0;
}
