#include "support/plist.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorv::plist {
namespace {

constexpr std::string_view kBinaryMagic = "bplist00";

// --- Binary: the object table walked from the top object ---

// A big-endian number of `n` bytes; of a longer field only the last eight count, as the parser
// reads it.
std::uint64_t read_be(const unsigned char* p, std::uint64_t n) {
  if (n > 8) {
    p += n - 8;
    n = 8;
  }
  std::uint64_t value = 0;
  for (std::uint64_t i = 0; i < n; ++i) value = value << 8 | p[i];
  return value;
}

struct Container {
  const unsigned char* refs;
  std::uint64_t count;
};

class BinaryList {
 public:
  // False when the header or trailer would make the parser give up at once.
  bool open(std::string_view bytes) {
    data_ = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint64_t length = bytes.size();
    constexpr std::uint64_t kTrailer = 32;
    if (length < kBinaryMagic.size() + kTrailer) return false;
    const std::uint64_t trailer_at = length - kTrailer;
    const unsigned char* trailer = data_ + trailer_at;
    offset_size_ = trailer[6];
    ref_size_ = trailer[7];
    count_ = read_be(trailer + 8, 8);
    top_ = read_be(trailer + 16, 8);
    table_ = read_be(trailer + 24, 8);
    if (count_ == 0 || offset_size_ == 0 || ref_size_ == 0 || top_ >= count_) return false;
    if (table_ < kBinaryMagic.size() || table_ >= trailer_at) return false;
    return count_ <= (trailer_at - table_) / offset_size_;
  }

  std::uint64_t count() const { return count_; }
  std::uint64_t top() const { return top_; }
  std::uint64_t ref_size() const { return ref_size_; }

  // Whether the object is an array, set or dictionary, and where its references lie; nullopt
  // for a leaf; false when the object or its references lie outside the objects' area.
  bool read(std::uint64_t index, std::optional<Container>& out) const {
    out.reset();
    const std::uint64_t offset = read_be(data_ + table_ + index * offset_size_, offset_size_);
    if (offset >= table_) return false;
    const unsigned char* p = data_ + offset;
    const unsigned char* end = data_ + table_;
    const unsigned type = *p >> 4;
    std::uint64_t size = *p & 0x0F;
    ++p;
    if (type != 0xA && type != 0xC && type != 0xD) return true;
    if (size == 0x0F) {
      if (p >= end || (*p >> 4) != 0x1) return false;
      const std::uint64_t width = std::uint64_t{1} << (*p & 0x0F);
      ++p;
      if (width > static_cast<std::uint64_t>(end - p)) return false;
      size = read_be(p, width);
      p += width;
    }
    const std::uint64_t room = static_cast<std::uint64_t>(end - p);
    if (size > room) return false;
    // A dictionary holds its keys' references, then its values'; the parser reads both.
    const std::uint64_t refs = type == 0xD ? size * 2 : size;
    if (refs > room / ref_size_) return false;
    out = Container{p, refs};
    return true;
  }

 private:
  const unsigned char* data_ = nullptr;
  std::uint64_t offset_size_ = 0, ref_size_ = 0, count_ = 0, top_ = 0, table_ = 0;
};

// Depth first with a path of our own; what lies below an object is measured once, however
// often it is referred to, so shared objects cost nothing more.
Nesting binary_nesting(std::string_view bytes, int max_depth) {
  BinaryList list;
  if (!list.open(bytes)) return Nesting::Malformed;
  constexpr std::uint16_t kOnPath = 0xFFFF;
  // 0: not reached yet; otherwise 1 + the containers nested from that object down.
  std::vector<std::uint16_t> below(list.count(), 0);
  struct Frame {
    std::uint64_t index;
    Container refs;
    std::size_t deepest = 0;  // containers below the deepest child so far
  };
  std::vector<Frame> path;
  const auto limit = static_cast<std::size_t>(max_depth);

  std::uint64_t next = list.top();
  for (;;) {
    if (next >= list.count()) return Nesting::Malformed;
    std::uint16_t& mark = below[next];
    if (mark == kOnPath) return Nesting::Malformed;  // an object inside itself
    // Containers from `next` down, for its parent; none while `next` is still being walked.
    std::optional<std::size_t> reported;
    if (mark != 0) {
      reported = mark - 1u;
    } else {
      std::optional<Container> container;
      if (!list.read(next, container)) return Nesting::Malformed;
      if (container) {
        if (path.size() >= limit) return Nesting::TooDeep;
        mark = kOnPath;
        path.push_back({next, *container});
      } else {
        mark = 1;
        reported = 0;
      }
    }
    if (reported && path.size() + *reported > limit) return Nesting::TooDeep;
    // On to the next reference still to follow, closing the containers that have none left.
    for (;;) {
      if (path.empty()) return Nesting::Within;
      Frame& frame = path.back();
      if (reported) frame.deepest = std::max(frame.deepest, *reported);
      if (frame.refs.count > 0) {
        next = read_be(frame.refs.refs, list.ref_size());
        frame.refs.refs += list.ref_size();
        --frame.refs.count;
        break;
      }
      reported = frame.deepest + 1;
      below[frame.index] = static_cast<std::uint16_t>(*reported + 1);
      path.pop_back();
    }
  }
}

// --- XML: container elements counted the way the parser's own reader finds markup ---

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool at(std::string_view s, std::size_t pos, std::string_view word) {
  return s.substr(pos, word.size()) == word;
}

// Moves `pos` to the start of `word`; with `quotes`, text between double quotes is passed over.
bool find(std::string_view s, std::size_t& pos, std::string_view word, bool quotes) {
  for (; pos < s.size(); ++pos) {
    if (at(s, pos, word)) return true;
    if (quotes && s[pos] == '"' && (pos = s.find('"', pos + 1)) == std::string_view::npos)
      return false;
  }
  return false;
}

// Moves `pos` to the first of `chars`.
bool find_any(std::string_view s, std::size_t& pos, std::string_view chars, bool quotes) {
  for (; pos < s.size(); ++pos) {
    if (quotes && s[pos] == '"' && (pos = s.find('"', pos + 1)) == std::string_view::npos)
      return false;
    if (chars.find(s[pos]) != std::string_view::npos) return true;
  }
  return false;
}

// An element's text up to its closing tag; comments and CDATA sections may stand in it.
bool skip_text(std::string_view s, std::size_t& pos) {
  for (;;) {
    pos = s.find('<', pos);
    if (pos == std::string_view::npos || pos + 1 >= s.size()) return false;
    if (s[pos + 1] == '/') return true;
    if (s[pos + 1] != '!') return false;
    pos += 2;
    if (at(s, pos, "--")) {
      if (!find(s, pos, "-->", false)) return false;
      pos += 3;
    } else if (at(s, pos, "[CDATA[")) {
      if (!find(s, pos, "]]>", false)) return false;
      pos += 3;
    } else {
      return false;
    }
  }
}

bool is_text_element(std::string_view name) {
  for (std::string_view text :
       {"key", "string", "integer", "real", "true", "false", "data", "date"})
    if (name == text) return true;
  return false;
}

Nesting xml_nesting(std::string_view s, int max_depth) {
  int depth = 0;
  std::size_t pos = 0;
  for (;;) {
    while (pos < s.size() && is_space(s[pos])) ++pos;
    if (pos >= s.size()) return Nesting::Within;
    if (s[pos] != '<' || ++pos >= s.size()) return Nesting::Malformed;
    if (s[pos] == '?') {
      if (!find(s, pos, "?>", true)) return Nesting::Malformed;
      pos += 2;
      continue;
    }
    if (s[pos] == '!') {
      if (at(s, pos, "!--")) {
        pos += 3;
        if (!find(s, pos, "-->", false)) return Nesting::Malformed;
        pos += 3;
      } else if (at(s, pos, "!DOCTYPE")) {
        pos += 8;
        if (!find_any(s, pos, "[>", true)) return Nesting::Malformed;
        if (s[pos] == '[' && !find(s, pos, "]>", true)) return Nesting::Malformed;
        pos += s[pos] == '>' ? 1 : 2;
      } else {
        return Nesting::Malformed;
      }
      continue;
    }
    const std::size_t start = pos;
    while (pos < s.size() && !is_space(s[pos]) && s[pos] != '<' && s[pos] != '>') ++pos;
    if (pos >= s.size()) return Nesting::Malformed;
    std::string_view name = s.substr(start, pos - start);
    if (s[pos] != '>' && !find_any(s, pos, "<>", true)) return Nesting::Malformed;
    if (s[pos] != '>') return Nesting::Malformed;
    const bool empty = s[pos - 1] == '/';
    if (empty && name.ends_with('/')) name.remove_suffix(1);
    // The parser compares names as C strings: they end at a zero byte.
    name = name.substr(0, name.find('\0'));
    ++pos;
    if (name == "array" || name == "dict") {
      if (depth + 1 > max_depth) return Nesting::TooDeep;
      // An empty root still takes in what follows it.
      if (!empty || depth == 0) ++depth;
    } else if (name == "/array" || name == "/dict") {
      // The parser stops reading once the root is closed.
      if (--depth <= 0) return depth == 0 ? Nesting::Within : Nesting::Malformed;
    } else if (is_text_element(name)) {
      if (!empty && !skip_text(s, pos)) return Nesting::Malformed;
      // A root that is no container is the whole list.
      if (depth == 0) return Nesting::Within;
    }
  }
}

}  // namespace

Nesting nesting(std::string_view bytes, int max_depth) {
  max_depth = std::clamp(max_depth, 0, 0xFFFD);
  return bytes.starts_with(kBinaryMagic) ? binary_nesting(bytes, max_depth)
                                         : xml_nesting(bytes, max_depth);
}

Result<Node> parse(std::string_view bytes) {
  const std::string not_a_list = "not a property list (XML or binary)";
  if (bytes.size() < kBinaryMagic.size() || bytes.size() > UINT32_MAX)
    return make_error(not_a_list);
  switch (nesting(bytes)) {
    case Nesting::Within:
      break;
    case Nesting::TooDeep:
      return make_error("nested more than " + std::to_string(kMaxDepth) + " levels deep");
    case Nesting::Malformed:
      return make_error(not_a_list);
  }
  // The same choice of reader as the measure above.
  plist_t root = nullptr;
  const auto length = static_cast<std::uint32_t>(bytes.size());
  if (bytes.starts_with(kBinaryMagic))
    plist_from_bin(bytes.data(), length, &root);
  else
    plist_from_xml(bytes.data(), length, &root);
  if (!root) return make_error(not_a_list);
  return Node(root, plist_free);
}

}  // namespace zorv::plist
