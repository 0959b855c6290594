#include "support/json.h"

namespace zorv::json {
namespace {

struct DepthExceeded {};

}  // namespace

Result<Json> parse(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return make_error("expected value at line 1 column 1");
  try {
    auto guard = [](int depth, Json::parse_event_t event, Json&) {
      if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
          depth >= kMaxDepth)
        throw DepthExceeded{};
      return true;
    };
    return Json::parse(text.begin(), text.end(), guard);
  } catch (const DepthExceeded&) {
    return make_error("recursion limit exceeded");
  } catch (const Json::exception& e) {
    return make_error(e.what());
  }
}

std::string dump_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zorv::json
