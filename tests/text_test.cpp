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

// Every character that could end, hide or reorder part of a log line is written as an escape;
// printable text in any script stays as it is.
TEST(DebugForms, EscapeWritesUnprintableCharactersAsCodes) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Sla\nck", R"(Sla\nck)"},
           {"it's \"x\" \\", R"(it's \"x\" \\)"},
           {"\x7F", R"(\u{7f})"},
           {"a\xC2\x85"
            "b",
            R"(a\u{85}b)"},                          // next line (C1)
           {"\xC2\x80\xC2\x9F", R"(\u{80}\u{9f})"},  // the ends of C1
           {"a\xE2\x80\xA8"
            "b\xE2\x80\xA9",
            R"(a\u{2028}b\u{2029})"},                      // line, paragraph
           {"\xE2\x80\xAEtxt.exe", R"(\u{202e}txt.exe)"},  // right-to-left
           {"zero\xE2\x80\x8Bwidth\xEF\xBB\xBF", R"(zero\u{200b}width\u{feff})"},
           {"\xF3\xA0\x80\x81", R"(\u{e0001})"},  // a tag character
           {"\xCD\xB8", R"(\u{378})"},            // unassigned
           {"a\xFF"
            "b\xC3",
            R"(a\xffb\xc3)"},  // not UTF-8
           {"\xE2\x80", R"(\xe2\x80)"},
       }) {
    EXPECT_EQ(debug_escape(c.in), c.out) << ::testing::PrintToString(c.in);
    EXPECT_EQ(debug_quote(c.in), '"' + c.out + '"');
  }
  for (const std::string kept : {
           "\xC2\xA0\xC2\xA1",                                                       // just past C1
           "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",  // Latin, CJK,
                                                                                     // Hebrew
           "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB\xEF\xB8\x8F",               // emoji joined
           "\xEE\x80\x80",                                                           // private use
       })
    EXPECT_EQ(debug_escape(kept), kept) << ::testing::PrintToString(kept);
}

struct LossyCase {
  std::string in, out;
};
void PrintTo(const LossyCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.in);
}

class Utf8Lossy : public ::testing::TestWithParam<LossyCase> {};

TEST_P(Utf8Lossy, ReplacesEachInvalidSequence) {
  EXPECT_EQ(utf8_lossy(GetParam().in), GetParam().out);
  EXPECT_EQ(is_valid_utf8(GetParam().in), GetParam().in == GetParam().out);
}

const std::string R = "\xEF\xBF\xBD";
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Lossy,
                         ::testing::Values(LossyCase{"ok \xE2\x82\xAC", "ok \xE2\x82\xAC"},
                                           LossyCase{"a\xFF"
                                                     "b",
                                                     "a" + R + "b"},
                                           LossyCase{"\xC0\xAF", R + R},          // overlong
                                           LossyCase{"\xED\xA0\x80", R + R + R},  // surrogate
                                           LossyCase{"\xE2\x82", R},              // cut at end
                                           LossyCase{"\xE2\x82x", R + "x"},
                                           LossyCase{"\xF4\x90\x80\x80", R + R + R + R},
                                           LossyCase{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}));

TEST(UnicodeText, TrimsUnicodeWhiteSpaceAndLowerCases) {
  EXPECT_EQ(trim("\xE3\x80\x80 \t a b \xC2\xA0\n"), "a b");  // ideographic and no-break spaces
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(to_lower("\xC3\x89"
                     "COLE Stra\xC3\x9F"
                     "e"),
            "\xC3\xA9"
            "cole stra\xC3\x9F"
            "e");
  EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");  // root locale, not Turkish
  EXPECT_EQ(ascii_lower("Google Chrome \xC3\x89"), "google chrome \xC3\x89");
}

}  // namespace
}  // namespace zorv::text
