#include "support/text.h"

#include <gtest/gtest.h>

namespace zorv::text {
namespace {

TEST(DebugForms, QuoteEscapesWhatCouldBreakALine) {
  EXPECT_EQ(debug_quote("plain"), "\"plain\"");
  EXPECT_EQ(debug_quote("a\"b\\c\nd\re\tf"), R"("a\"b\\c\nd\re\tf")");
  EXPECT_EQ(debug_quote(std::string("x\0y\x1b", 4)), R"("x\0y\u{1b}")");
  EXPECT_EQ(debug_quote("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  EXPECT_EQ(debug_optional(std::string("/a b")), "Some(\"/a b\")");
  EXPECT_EQ(debug_optional(std::nullopt), "None");
}

struct LossyCase {
  std::string in, out;
};
void PrintTo(const LossyCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.in); }

class Utf8Lossy : public ::testing::TestWithParam<LossyCase> {};

TEST_P(Utf8Lossy, ReplacesEachInvalidSequence) {
  EXPECT_EQ(utf8_lossy(GetParam().in), GetParam().out);
  EXPECT_EQ(is_valid_utf8(GetParam().in), GetParam().in == GetParam().out);
}

const std::string R = "\xEF\xBF\xBD";
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Lossy,
                         ::testing::Values(LossyCase{"ok \xE2\x82\xAC", "ok \xE2\x82\xAC"},
                                           LossyCase{"a\xFF" "b", "a" + R + "b"},
                                           LossyCase{"\xC0\xAF", R + R},           // overlong
                                           LossyCase{"\xED\xA0\x80", R + R + R},   // surrogate
                                           LossyCase{"\xE2\x82", R},               // cut at end
                                           LossyCase{"\xE2\x82x", R + "x"},
                                           LossyCase{"\xF4\x90\x80\x80", R + R + R + R},
                                           LossyCase{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}));

TEST(UnicodeText, TrimsUnicodeWhiteSpaceAndLowerCases) {
  EXPECT_EQ(trim("\xE3\x80\x80 \t a b \xC2\xA0\n"), "a b");  // ideographic and no-break spaces
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(to_lower("\xC3\x89" "COLE Stra\xC3\x9F" "e"), "\xC3\xA9" "cole stra\xC3\x9F" "e");
  EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");  // root locale, not Turkish
  EXPECT_EQ(ascii_lower("Google Chrome \xC3\x89"), "google chrome \xC3\x89");
}

}  // namespace
}  // namespace zorv::text
