#include "support/deep_plist.h"

namespace zorv::testing {
namespace {

// Bytes enough for `value`, as the format's writers choose them.
int width_for(std::uint64_t value) {
  int width = 1;
  while (width < 8 && (value >> (8 * width)) != 0) ++width;
  return width == 3 ? 4 : width > 4 ? 8 : width;
}

void put_be(std::string& out, std::uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string binary_plist_of_arrays(const std::vector<std::vector<std::uint32_t>>& arrays) {
  const int ref_size = width_for(arrays.empty() ? 0 : arrays.size() - 1);
  std::string out = "bplist00";
  std::vector<std::uint64_t> offsets;
  for (const auto& refs : arrays) {
    offsets.push_back(out.size());
    if (refs.size() < 15) {
      out += static_cast<char>(0xA0 | refs.size());
    } else {
      out += static_cast<char>(0xAF);
      out += static_cast<char>(0x13);
      put_be(out, refs.size(), 8);
    }
    for (auto ref : refs) put_be(out, ref, ref_size);
  }
  const std::uint64_t table = out.size();
  const int offset_size = width_for(table);
  for (auto offset : offsets) put_be(out, offset, offset_size);
  out += std::string(6, '\0');
  out += static_cast<char>(offset_size);
  out += static_cast<char>(ref_size);
  put_be(out, arrays.size(), 8);
  put_be(out, 0, 8);
  put_be(out, table, 8);
  return out;
}

std::string deep_binary_plist(int levels) {
  std::vector<std::vector<std::uint32_t>> arrays(static_cast<std::size_t>(levels));
  for (int i = 0; i + 1 < levels; ++i) arrays[i] = {static_cast<std::uint32_t>(i + 1)};
  return binary_plist_of_arrays(arrays);
}

std::string deep_xml_plist(int levels) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n";
  out.reserve(out.size() + 15 * static_cast<std::size_t>(levels) + 16);
  for (int i = 0; i < levels; ++i) out += "<array>";
  for (int i = 0; i < levels; ++i) out += "</array>";
  return out + "\n</plist>\n";
}

}  // namespace zorv::testing
