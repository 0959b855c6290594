// The nesting check in front of every property-list parse: measured without recursion, the way
// the parser will read the bytes, and refused past the limit.
#include "support/plist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/deep_plist.h"

namespace zorv::plist {
namespace {

using testing::binary_plist_of_arrays;
using testing::deep_binary_plist;
using testing::deep_xml_plist;

std::string xml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body +
         "\n</plist>\n";
}
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}
// `levels` arrays in XML, each holding `inside` before the next.
std::string nested_xml(int levels, const std::string& inside = "") {
  return xml(repeat("<array>" + inside, levels) + repeat("</array>", levels));
}

// The bytes are made when the case runs: every test process registers the whole table, and the
// deep lists are megabytes.
struct NestingCase {
  const char* label;
  std::string (*bytes)();
  Nesting expected;
};
void PrintTo(const NestingCase& c, std::ostream* os) {
  *os << c.label;
}

class NestingTable : public ::testing::TestWithParam<NestingCase> {};

TEST_P(NestingTable, MeasuresAsTheParserReads) {
  EXPECT_EQ(nesting(GetParam().bytes()), GetParam().expected);
}

std::string with_byte(std::string bytes, std::size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

// Two arrays, each referring to the other.
const std::string kCycle = binary_plist_of_arrays({{1}, {0}});
// Five hundred levels, every level's array referring twice to the next: shared, not copied.
std::vector<std::vector<std::uint32_t>> diamonds(int levels) {
  std::vector<std::vector<std::uint32_t>> arrays(levels);
  for (int i = 0; i + 1 < levels; ++i)
    arrays[i] = {static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(i + 1)};
  return arrays;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, NestingTable,
    ::testing::Values(
        NestingCase{"binary_at_the_limit", [] { return deep_binary_plist(kMaxDepth); },
                    Nesting::Within},
        NestingCase{"binary_past_the_limit", [] { return deep_binary_plist(kMaxDepth + 1); },
                    Nesting::TooDeep},
        NestingCase{"binary_hundred_thousand",
                    [] { return deep_binary_plist(testing::kDeepBinaryLevels); }, Nesting::TooDeep},
        NestingCase{"binary_shared_objects",
                    [] { return binary_plist_of_arrays(diamonds(kMaxDepth)); }, Nesting::Within},
        NestingCase{"binary_shared_past_the_limit",
                    [] { return binary_plist_of_arrays(diamonds(kMaxDepth + 1)); },
                    Nesting::TooDeep},
        NestingCase{"binary_cycle", [] { return kCycle; }, Nesting::Malformed},
        NestingCase{"binary_self_reference", [] { return binary_plist_of_arrays({{0}}); },
                    Nesting::Malformed},
        // The second object's offset (at the end of the table) pointed into the trailer.
        NestingCase{"binary_offset_outside",
                    [] { return with_byte(kCycle, kCycle.size() - 33, '\x7F'); },
                    Nesting::Malformed},
        // The first array's reference to an object that does not exist.
        NestingCase{"binary_reference_outside", [] { return with_byte(kCycle, 9, '\x05'); },
                    Nesting::Malformed},
        NestingCase{"binary_trailer_only", [] { return "bplist00" + std::string(32, '\0'); },
                    Nesting::Malformed},
        NestingCase{"xml_at_the_limit", [] { return nested_xml(kMaxDepth); }, Nesting::Within},
        NestingCase{"xml_past_the_limit", [] { return nested_xml(kMaxDepth + 1); },
                    Nesting::TooDeep},
        NestingCase{"xml_dictionaries_past_the_limit",
                    [] { return xml(repeat("<dict><key>k</key>", kMaxDepth + 1)); },
                    Nesting::TooDeep},
        NestingCase{"xml_two_hundred_thousand",
                    [] { return deep_xml_plist(testing::kDeepXmlLevels); }, Nesting::TooDeep},
        NestingCase{"xml_never_closed", [] { return xml(repeat("<array>", kMaxDepth + 1)); },
                    Nesting::TooDeep},
        NestingCase{"xml_empty_elements",
                    [] { return xml("<array>" + repeat("<array/><dict />", 2000) + "</array>"); },
                    Nesting::Within},
        // Markup that is only text to the parser never counts.
        NestingCase{"xml_comments",
                    [] { return nested_xml(3, "<!-- " + repeat("<array>", 600) + " -->"); },
                    Nesting::Within},
        NestingCase{"xml_cdata_in_strings",
                    [] {
                      return nested_xml(
                          3, "<string><![CDATA[" + repeat("<array>", 600) + "]]></string>");
                    },
                    Nesting::Within},
        NestingCase{"xml_quoted_attribute",
                    [] { return nested_xml(3, "<dict a=\"" + repeat("<array>", 600) + "\"/>"); },
                    Nesting::Within},
        // ... and a closing tag the parser takes for an attribute's text never closes anything.
        NestingCase{"xml_closing_tags_in_attributes",
                    [] { return xml(repeat("<array a=\"></array>\">", kMaxDepth + 1)); },
                    Nesting::TooDeep},
        // An empty root takes in what follows it.
        NestingCase{"xml_after_an_empty_root",
                    [] { return xml("<array/>" + repeat("<array>", kMaxDepth)); },
                    Nesting::TooDeep},
        NestingCase{"xml_names_end_at_a_zero_byte",
                    [] { return xml(repeat(std::string("<array\0x>", 9), kMaxDepth + 1)); },
                    Nesting::TooDeep},
        NestingCase{"xml_unclosed_comment", [] { return xml("<array><!-- </array>"); },
                    Nesting::Malformed}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PlistParse, RefusesWithTheCauseAndHandsBackTheRootOtherwise) {
  for (const std::string& deep :
       {deep_binary_plist(testing::kDeepBinaryLevels), deep_xml_plist(testing::kDeepXmlLevels)}) {
    auto refused = parse(deep);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "nested more than 512 levels deep");
  }
  for (const std::string& broken : {std::string("bplis"), kCycle, std::string("no property list"),
                                    binary_plist_of_arrays({{7}})}) {
    auto refused = parse(broken);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "not a property list (XML or binary)");
  }
  auto parsed = parse(xml("<dict><key>a</key><array><true/></array></dict>"));
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(plist_get_node_type(parsed->get()), PLIST_DICT);
  auto binary = parse(deep_binary_plist(kMaxDepth));
  ASSERT_TRUE(binary) << binary.error();
  EXPECT_EQ(plist_get_node_type(binary->get()), PLIST_ARRAY);
}

}  // namespace
}  // namespace zorv::plist
