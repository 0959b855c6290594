#include "support/json.h"

#include "support/json_reader.h"
#include "support/json_writer.h"

namespace zorv::json {

static_assert(kMaxDepth == TextReader::kMaxDepth);

Result<Json> parse(std::string_view text) {
  TextReader reader(text);
  try {
    Json value = reader.value();
    reader.finish();
    return value;
  } catch (const ReadError& e) {
    return make_error(e.message + position_suffix(text, e.index));
  }
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string dump_pretty(const Json& value) {
  Writer writer(true);
  writer.value(value);
  return writer.take();
}

std::string dump_compact(const Json& value) {
  Writer writer(false);
  writer.value(value);
  return writer.take();
}

}  // namespace zorv::json
