#include "blocking_method/blocking_method.h"

#include "native_host/payload_cache.h"

namespace zorv::blocking_method {

MethodMap read_map(const commands::data::AppDataDirResolver& app) {
  auto path = commands::data::canonical_data_path(app);
  if (!path) return {};
  return read_map_from_path(*path);
}

MethodMap read_map_from_path(const std::filesystem::path& data_file) {
  MethodMap out;
  // The loops and the page's refreshes ask this often; the shared reading parses a file once per
  // change, which matters when it holds a large list.
  const auto settings = native_host::shared_payloads().settings(data_file);
  if (!settings->is_object()) return out;
  auto methods = settings->find("blockingMethods");
  if (methods == settings->end() || !methods->is_object()) return out;
  for (const auto& [key, value] : methods->items())
    if (value.is_string()) out.emplace(key, value.get<std::string>());
  return out;
}

BlockingMethod method_for_key_at_path(const std::filesystem::path& data_file,
                                      std::string_view key) {
  if (key == "firefox") return BlockingMethod::Extension;
  if (key != "safari" && key != "chrome" && key != "brave" && key != "edge")
    return BlockingMethod::Automation;
  auto map = read_map_from_path(data_file);
  auto it = map.find(std::string(key));
  return it != map.end() && it->second == "extension" ? BlockingMethod::Extension
                                                      : BlockingMethod::Automation;
}

}  // namespace zorv::blocking_method
