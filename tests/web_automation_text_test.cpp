#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "web_automation/url_text.h"

namespace zorv::web_automation {
namespace {

using Opt = std::optional<std::string>;

// Reads an AppleScript string expression back the way AppleScript does: literals with \\ \" \n
// \t \r escapes, joined by " & ". Answers the value and how many literals it held; nothing when
// the text is not one such expression.
struct Read {
  std::string value;
  size_t literals = 0;
};
std::optional<Read> read_applescript_string(std::string_view s) {
  Read out;
  size_t at = 0;
  for (;;) {
    if (at >= s.size() || s[at] != '"') return std::nullopt;
    ++at;
    ++out.literals;
    for (;;) {
      if (at >= s.size()) return std::nullopt;
      const char c = s[at++];
      if (c == '"') break;
      if (c != '\\') {
        out.value += c;
        continue;
      }
      if (at >= s.size()) return std::nullopt;
      const char e = s[at++];
      if (e == '\\' || e == '"')
        out.value += e;
      else if (e == 'n')
        out.value += '\n';
      else if (e == 't')
        out.value += '\t';
      else if (e == 'r')
        out.value += '\r';
      else
        return std::nullopt;
    }
    if (at == s.size()) return out;
    if (s.substr(at, 3) != " & ") return std::nullopt;
    at += 3;
  }
}

struct Pair {
  std::string in;
  std::string out;
};
void PrintTo(const Pair& c, std::ostream* os) {
  *os << c.in;
}

class PctEncode : public ::testing::TestWithParam<Pair> {};
TEST_P(PctEncode, Encodes) {
  EXPECT_EQ(pct_encode(GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(Cases, PctEncode,
                         ::testing::Values(Pair{"a b/c?d=e&f", "a%20b%2Fc%3Fd%3De%26f"},
                                           Pair{"~._-", "~._-"}, Pair{"caf\xC3\xA9", "caf%C3%A9"},
                                           Pair{"", ""}, Pair{"AZaz09", "AZaz09"}));

struct HostCase {
  std::string url;
  Opt host;
};
void PrintTo(const HostCase& c, std::ostream* os) {
  *os << c.url;
}
class Hostname : public ::testing::TestWithParam<HostCase> {};
TEST_P(Hostname, Extracts) {
  EXPECT_EQ(hostname_of(GetParam().url), GetParam().host) << GetParam().url;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Hostname,
    ::testing::Values(HostCase{"http://[::1]:8080/x", "::1"}, HostCase{"http://[::1", "::1"},
                      HostCase{"http://[]/", std::nullopt}, HostCase{"file:///tmp/x", std::nullopt},
                      HostCase{"https://:443/", std::nullopt},
                      HostCase{"example.com", std::nullopt},
                      HostCase{"http://user@/path", std::nullopt},
                      HostCase{"https://u:p@WWW.Example.COM:8443/a", "www.example.com"},
                      HostCase{"https://example.com/a@b.org", "example.com"},
                      HostCase{"https://example.com?x=a@b.org", "example.com"},
                      HostCase{"https://example.com#a@b.org", "example.com"},
                      HostCase{"https://a@b@host.org/", "host.org"},
                      HostCase{"https://news.example./", "news.example"},
                      HostCase{"https://news.example../", "news.example."},
                      HostCase{"https://./", std::nullopt},
                      HostCase{"https://\xC3\x89X.org/", "\xC3\x89x.org"}));

TEST(UrlText, HostMatchesDomainAtLabelBoundaries) {
  EXPECT_TRUE(host_matches_domain("example.com", "example.com"));
  EXPECT_TRUE(host_matches_domain("a.example.com", "example.com"));
  EXPECT_TRUE(host_matches_domain("a.b.example.com", "example.com"));
  EXPECT_FALSE(host_matches_domain("badexample.com", "example.com"));
  EXPECT_FALSE(host_matches_domain("example.com", "a.example.com"));
  EXPECT_FALSE(host_matches_domain(".example.com", "xample.com"));
  EXPECT_FALSE(host_matches_domain("a.example.com.", ""));
  EXPECT_FALSE(host_matches_domain("", ""));
  // A single label would cover a whole top-level domain or every address ending in it.
  for (const auto& [host, domain] :
       std::vector<std::pair<const char*, const char*>>{{"shop.com", "com"},
                                                        {"com", "com"},
                                                        {"shop.com", "com."},
                                                        {"shop.com.", "com.."},
                                                        {"localhost.localdomain", "localdomain"},
                                                        {"127.0.0.1", "1"},
                                                        {"1", "1"}})
    EXPECT_FALSE(host_matches_domain(host, domain)) << host << " / " << domain;
  EXPECT_TRUE(host_matches_domain("a.0.1", "0.1"));
}

TEST(UrlText, HttpUrls) {
  for (const char* yes : {"http://x", "https://x", "Http://x", "HTTPS://x"})
    EXPECT_TRUE(is_http_url(yes)) << yes;
  for (const char* no : {"http:/x", "ftp://x", "httpx://y", "", "http", "file:///x"})
    EXPECT_FALSE(is_http_url(no)) << no;
}

struct BlockedCase {
  std::string url;
  Opt value;
};
void PrintTo(const BlockedCase& c, std::ostream* os) {
  *os << c.url;
}
class BlockedUrl : public ::testing::TestWithParam<BlockedCase> {};
TEST_P(BlockedUrl, ReadsU) {
  EXPECT_EQ(blocked_url_of(GetParam().url), GetParam().value) << GetParam().url;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockedUrl,
    ::testing::Values(BlockedCase{"p?u=a%2Fb", "a/b"}, BlockedCase{"p?x=1&u=", ""},
                      BlockedCase{"p?u", std::nullopt}, BlockedCase{"p?u&u=x", std::nullopt},
                      BlockedCase{"p?U=x", std::nullopt}, BlockedCase{"p?u=a=b", "a=b"},
                      BlockedCase{"p?u=x?y", "x"}, BlockedCase{"p?u=%41%2", "A%2"},
                      BlockedCase{"p?u=%zz+1", "%zz 1"}, BlockedCase{"p?u=%%41", "%A"},
                      BlockedCase{"p?u=%FF", "\xEF\xBF\xBD"}, BlockedCase{"p", std::nullopt},
                      BlockedCase{"p?&&u=z#f", "z#f"}, BlockedCase{"p?id=1", std::nullopt}));

class FileUrl : public ::testing::TestWithParam<Pair> {};
TEST_P(FileUrl, Forms) {
  EXPECT_EQ(path_to_file_url(GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, FileUrl,
    ::testing::Values(Pair{"//a//b c/", "file:///a/b%20c"}, Pair{"a/b", "file:///a/b"},
                      Pair{"/", "file://"}, Pair{"", "file://"},
                      Pair{"/x\xFFy", "file:///x%EF%BF%BDy"},
                      Pair{"/a'*:;b/!$&()+,-.=@_~", "file:///a%27%2A%3A%3Bb/!$&()+,-.=@_~"}));

class Literal : public ::testing::TestWithParam<Pair> {};
TEST_P(Literal, QuotesAndSplits) {
  EXPECT_EQ(applescript_literal(GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(Cases, Literal,
                         ::testing::Values(Pair{"abc", "\"abc\""},
                                           Pair{"a&", "\"a\" & \"&\" & \"\""},
                                           Pair{"q\"b\\", "\"q\\\"b\\\\\""},
                                           Pair{"&", "\"\" & \"&\" & \"\""},
                                           Pair{"a\nb\tc", "\"a\nb\tc\""}, Pair{"", "\"\""}));

// Hostile addresses must read back exactly and never add a statement to the script.
class HostileLiteral : public ::testing::TestWithParam<std::string> {};
TEST_P(HostileLiteral, ReadsBackExactly) {
  const std::string& in = GetParam();
  const std::string expr = applescript_literal(in);
  auto read = read_applescript_string(expr);
  ASSERT_TRUE(read) << expr;
  EXPECT_EQ(read->value, in);
  // One literal per "&"-separated piece, plus one per "&" joiner: nothing else became code.
  const size_t amps = static_cast<size_t>(std::count(in.begin(), in.end(), '&'));
  EXPECT_EQ(read->literals, amps == 0 ? 1 : 2 * amps + 1);
  // No literal holds a raw "&".
  bool inside = false;
  for (size_t i = 0; i < expr.size(); ++i) {
    if (expr[i] == '\\' && inside) {
      ++i;
      continue;
    }
    if (expr[i] == '"') inside = !inside;
    if (inside && expr[i] == '&') {
      EXPECT_EQ(expr.substr(i - 1, 3), "\"&\"");
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, HostileLiteral,
                         ::testing::Values("https://x.org/\"quoted\"",
                                           "https://x.org/back\\slash\\", "a\\", "\\", "\\\"",
                                           "https://x.org/?a=1&&b=2",
                                           "\"&(do shell script \"id\")&\"",
                                           "https://x.org/\\\"&(do shell script \"id\")&\\\"", "&&",
                                           "\\n\\t", "x\" & (do shell script \"id\") & \""));

TEST(UrlText, ControlCharacters) {
  EXPECT_TRUE(has_control_character(std::string("a\0b", 3)));
  EXPECT_TRUE(has_control_character("a\x1f"));
  EXPECT_TRUE(has_control_character("\x7f"));
  EXPECT_FALSE(has_control_character("https://x.org/\xC3\xA9 ~"));
}

TEST(UrlText, DecodeRoundTripsEncode) {
  for (const std::string s : {"https://a.org/x?y=1&z=%20 +", "\xC3\xA9\xE2\x80\x94", ""})
    EXPECT_EQ(pct_decode(pct_encode(s)), s);
}

}  // namespace
}  // namespace zorv::web_automation
