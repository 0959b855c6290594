#include <gtest/gtest.h>

#include <deque>

#include "fakes/manual_monotonic_clock.h"
#include "support/data_env.h"
#include "support/fake_tool.h"
#include "web_automation/tab_loop.h"
#include "web_automation/url_text.h"

namespace zorv::web_automation {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::DataEnv;
using testing::FakeBrowsers;
using testing::LogCapture;
using testing::write_file;

constexpr const char* kPage = "file:///res/blocked/blocked.html";
constexpr std::uint64_t kFar = 99999999999999;

Json list(const std::string& id, std::vector<std::string> sites, Json extra = Json::object()) {
  Json l = {{"id", id}, {"websites", std::move(sites)}};
  l.update(extra);
  return l;
}

class TabLoop : public ::testing::Test {
 protected:
  TabLoop() {
    parts.data_path = [this] { return std::optional(env.per_user_file()); };
    parts.running = [this] { return running; };
    parts.run_script = [this](const std::string& script) {
      sent.push_back(script);
      if (!scripted.empty()) {
        ScriptResult r = scripted.front();
        scripted.pop_front();
        return r;
      }
      return run_osascript(script);
    };
    parts.events = [this](std::string_view event, const nlohmann::ordered_json&) {
      events.emplace_back(event);
    };
    save({}, {});
  }

  void save(Json lists, Json active, Json settings = Json::object()) {
    write_file(env.per_user_file(), Json{{"blocklists", std::move(lists)},
                                         {"activeBlocks", std::move(active)},
                                         {"schedules", Json::array()},
                                         {"settings", std::move(settings)}}
                                        .dump());
  }
  void block_news() {
    save({list("news", {"news.example"},
               {{"name", "News & more"}, {"emoji", "📰"}, {"color", "#ff0000"}})},
         {{{"blocklistId", "news"}, {"endTime", kFar}, {"startTime", 1000}}});
  }
  void chrome_tabs(std::vector<std::vector<std::string>> windows, std::string mode = "ok") {
    fake.set({{"Google Chrome", {{"running", true}, {"mode", mode}, {"windows", windows}}}});
  }
  void pass() { tick(parts, handle, kPage, memory); }
  size_t sent_count(std::string_view needle) const {
    size_t n = 0;
    for (const auto& s : sent)
      if (s.find(needle) != std::string::npos) ++n;
    return n;
  }
  static std::string redirect_of(const std::string& url, const std::string& details) {
    return std::string(kPage) + "?u=" + pct_encode(url) + details;
  }

  DataEnv env;
  FakeBrowsers fake{env.root()};
  testing::ManualMonotonicClock clock;
  WebAutomationHandle handle;
  TickParts parts;
  std::vector<SupportedBrowser> running = {SupportedBrowser::Chrome};
  std::deque<ScriptResult> scripted;
  std::vector<std::string> sent;
  std::vector<std::string> events;
  PassMemory memory;
};

const std::string kNewsDetails =
    "&id=news&name=News%20%26%20more&emoji=%F0%9F%93%B0&color=%23ff0000&source=activeBlock&"
    "endsAt=" +
    std::to_string(kFar) + "&startedAt=1000";

TEST_F(TabLoop, RedirectsBlockedSitesAndTheirSubdomainsOnly) {
  LogCapture log;
  block_news();
  const std::vector<std::string> tabs = {
      "https://news.example/a",
      "http://m.news.example/b?x=1&y=\"2\"",
      "https://badnews.example/",
      "ftp://news.example/",
      "https://news.example./trailing-dot",
      "https://news.example/blocked/blocked.html?u=https%3A%2F%2Fother.org",
      "file:///res/blocked/blocked.html.evil?u=x",
      std::string(kPage) + "?u=https%3A%2F%2Fother.org",
      "",
  };
  chrome_tabs({tabs, {"https://other.org/", "HTTPS://NEWS.EXAMPLE/up"}});
  pass();
  const auto windows = fake.windows("Google Chrome");
  const std::vector<std::string> want = {redirect_of(tabs[0], kNewsDetails),
                                         redirect_of(tabs[1], kNewsDetails),
                                         tabs[2],
                                         tabs[3],
                                         redirect_of(tabs[4], kNewsDetails),
                                         redirect_of(tabs[5], kNewsDetails),
                                         tabs[6],
                                         tabs[7],
                                         tabs[8]};
  EXPECT_EQ(windows[0], want);
  EXPECT_EQ(windows[1],
            (std::vector<std::string>{"https://other.org/",
                                      redirect_of("HTTPS://NEWS.EXAMPLE/up", kNewsDetails)}));
  EXPECT_EQ(sent.size(), 2u);  // one listing, one action script
  EXPECT_TRUE(log.contains(
      "web_automation: applied 5 tab action(s) to Chrome (redirect to / restore from block page)"));
  EXPECT_EQ(events, std::vector<std::string>{"web-automation://permission-resolved"});
  EXPECT_TRUE(memory.had_blocked_domains);
}

// Browsers report hosts in their ASCII form; websites are stored as typed or imported.
TEST_F(TabLoop, StoredWebsitesMatchTheHostsBrowsersReport) {
  save({list("odd",
             {"bücher.de", " reddit.com ", "Example.org.", "\u3000STRASSE.de\u00a0", "straße.de"})},
       {{{"blocklistId", "odd"}, {"endTime", kFar}, {"startTime", 1000}}});
  const std::vector<std::string> tabs = {"https://xn--bcher-kva.de/", "https://www.reddit.com/",
                                         "https://example.org/",      "https://strasse.de/",
                                         "https://xn--strae-oqa.de/", "https://bucher.de/"};
  chrome_tabs({tabs});
  pass();
  const std::string details =
      "&id=odd&source=activeBlock&endsAt=" + std::to_string(kFar) + "&startedAt=1000";
  std::vector<std::string> want;
  for (size_t i = 0; i + 1 < tabs.size(); ++i) want.push_back(redirect_of(tabs[i], details));
  want.push_back(tabs.back());
  EXPECT_EQ(fake.windows("Google Chrome")[0], want);
}

// A tab's Unicode host takes the stored entries' IDNA form; the maker's pages stay open, and a
// top-level name ("com.") covers nothing.
TEST_F(TabLoop, UnicodeHostsMatchAndProtectedSitesStayOpen) {
  save({list("u", {"ünï.example", "com."})},
       {{{"blocklistId", "u"}, {"endTime", kFar}, {"startTime", 1000}}});
  const std::vector<std::string> tabs = {"https://ünï.example/",
                                         "https://ÜNÏ.example./x",
                                         "https://xn--n-nga1b.example/",
                                         "https://shop.com/",
                                         "https://rarazivid.com/zorv-block/download",
                                         "https://WWW.rarazivid.com/",
                                         "https://static.rarazivid.com/version.json",
                                         "https://unu.example/"};
  chrome_tabs({tabs});
  pass();
  const std::string details =
      "&id=u&source=activeBlock&endsAt=" + std::to_string(kFar) + "&startedAt=1000";
  EXPECT_EQ(fake.windows("Google Chrome")[0],
            (std::vector<std::string>{redirect_of(tabs[0], details), redirect_of(tabs[1], details),
                                      redirect_of(tabs[2], details), tabs[3], tabs[4], tabs[5],
                                      tabs[6], tabs[7]}));
}

// Even handed single-label entries, which the evaluator leaves out, the loop lets every tab be.
TEST(BlockedSetTest, SingleLabelEntriesCoverNoHost) {
  auto payload = std::make_shared<native_host::Payload>();
  payload->blocklist = {"1", "com", "com.", "localdomain", "news.example"};
  payload->blocks = {
      {"w", "Work", std::nullopt, std::nullopt, payload->blocklist, "activeBlock", kFar, 1000}};
  const BlockedSet blocked(payload, kPage);
  for (const char* url : {"https://shop.com/", "https://com/", "http://127.0.0.1/",
                          "http://localhost.localdomain/", "http://intranet.localdomain./x"})
    EXPECT_EQ(decide_tab_action({url, 1, 1}, blocked), std::nullopt) << url;
  const auto news = decide_tab_action({"https://m.news.example/", 1, 1}, blocked);
  ASSERT_TRUE(news);
  EXPECT_NE(news->target.find("&id=w&name=Work&"), std::string::npos) << news->target;
}

TEST_F(TabLoop, DetailsComeFromTheFirstCoveringBlockAndLeaveOutWhatIsUnset) {
  save({list("bare", {"example.org"}), list("later", {"example.org"}, {{"name", "Later"}})},
       {{{"blocklistId", "later"}, {"endTime", kFar}},
        {{"blocklistId", "bare"}, {"endTime", kFar - 1}}});
  chrome_tabs({{"https://a.example.org/"}});
  pass();
  EXPECT_EQ(fake.windows("Google Chrome")[0][0],
            redirect_of("https://a.example.org/", "&id=bare&source=activeBlock&endsAt=" +
                                                      std::to_string(kFar - 1) + "&startedAt=0"));
}

TEST_F(TabLoop, RestoresOncePassAfterTheLastBlockEndsThenRestsAgain) {
  LogCapture log;
  block_news();
  const std::string hostile = "https://news.example/p?a=1&&b=\"&(do shell script \"id\")&\"\\";
  chrome_tabs({{"https://news.example/x", hostile, std::string(kPage) + "?id=news",
                std::string(kPage) + "?u=ftp%3A%2F%2Fnews.example",
                std::string(kPage) + "?u=https%3A%2F%2Fa.org%2F%0Aset",
                std::string(kPage) + "#u=https%3A%2F%2Fa.org",
                "https://x.org/blocked/blocked.html?u=https%3A%2F%2Fnews.example%2F"}});
  pass();
  const auto redirected = fake.windows("Google Chrome")[0];
  EXPECT_EQ(redirected[1], redirect_of(hostile, kNewsDetails));
  // A block-page tab stays while anything is blocked.
  save({}, {});
  const size_t before = sent.size();
  pass();
  EXPECT_FALSE(memory.had_blocked_domains);
  const auto restored = fake.windows("Google Chrome")[0];
  EXPECT_EQ(restored[0], "https://news.example/x");
  EXPECT_EQ(restored[1], hostile);
  EXPECT_EQ(restored[2], redirected[2]);  // no "u"
  EXPECT_EQ(restored[3], redirected[3]);  // not http(s)
  EXPECT_EQ(restored[4], redirected[4]);  // a line feed never enters a script
  EXPECT_EQ(restored[5], redirected[5]);  // "u" only in the fragment
  EXPECT_EQ(restored[6], redirected[6]);  // not our page: never restored
  EXPECT_EQ(sent.size(), before + 2);
  pass();
  EXPECT_EQ(sent.size(), before + 2);  // nothing blocked twice in a row: no script
}

TEST_F(TabLoop, NothingBlockedSinceStartListsNoBrowser) {
  chrome_tabs({{std::string(kPage) + "?u=https%3A%2F%2Fa.org"}});
  pass();
  pass();
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(fake.scripts().empty());
}

TEST_F(TabLoop, ExtensionBrowsersAreNeverListed) {
  save({list("news", {"news.example"})}, {{{"blocklistId", "news"}, {"endTime", kFar}}},
       {{"blockingMethods", {{"edge", "extension"}}}});
  running = {SupportedBrowser::Chrome, SupportedBrowser::Edge};
  fake.set({{"Microsoft Edge", {{"running", true}, {"windows", {{"https://news.example/"}}}}}});
  pass();
  EXPECT_EQ(sent_count("Microsoft Edge"), 0u);
  EXPECT_EQ(sent_count("Google Chrome"), 1u);
  EXPECT_EQ(fake.windows("Microsoft Edge")[0][0], "https://news.example/");
}

TEST_F(TabLoop, ARefusedListingBacksOffFiveSecondsWhileBlockedAndThirtyAfter) {
  block_news();
  chrome_tabs({{"https://news.example/"}}, "deny");
  pass();
  EXPECT_EQ(events, std::vector<std::string>{"web-automation://permission-needed"});
  EXPECT_EQ(handle.entry(SupportedBrowser::Chrome)->state, PermissionState::Denied);
  clock.advance(4999ms);
  pass();
  EXPECT_EQ(sent.size(), 1u);
  clock.advance(1ms);
  pass();
  EXPECT_EQ(sent.size(), 2u);  // listed again, refused again: the pause starts anew
  EXPECT_EQ(events.size(), 1u);
  // With nothing blocked, the restore pass's refusal pauses for 30 seconds.
  save({}, {});
  clock.advance(5s);
  pass();
  EXPECT_EQ(sent.size(), 3u);
  EXPECT_EQ(handle.entry(SupportedBrowser::Chrome)->retry_at, clock.now() + 30s);
}

TEST_F(TabLoop, FailedListingsAreRetriedNextPassWithoutTouchingThePermission) {
  LogCapture log;
  block_news();
  scripted.push_back(ScriptResult::failure(AutomationError::other("osascript timed out after 8s")));
  pass();
  EXPECT_TRUE(
      log.contains("web_automation: read tabs for Chrome failed: osascript timed out after 8s"));
  EXPECT_FALSE(handle.entry(SupportedBrowser::Chrome));
  chrome_tabs({});
  pass();
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_TRUE(
      log.contains("web_automation: Chrome — 0 tab(s), 1 blocked domain(s), nothing to do"));
}

TEST_F(TabLoop, ABrowserThatQuitAnswersNothingAndCountsAsGranted) {
  block_news();
  pass();  // the fake knows no Chrome: not running
  EXPECT_EQ(handle.entry(SupportedBrowser::Chrome)->state, PermissionState::Granted);
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(TabLoop, ARefusedActionScriptWarnsAndBacksOff) {
  LogCapture log;
  block_news();
  scripted.push_back(
      ScriptResult::success("1\t1\thttps://news.example/\n1\t2\thttps://news.example/b\n"));
  scripted.push_back(ScriptResult::failure(AutomationError::not_authorized()));
  pass();
  EXPECT_TRUE(
      log.contains("web_automation: applying 2 redirect(s) to Chrome failed: NotAuthorized"));
  EXPECT_EQ(handle.entry(SupportedBrowser::Chrome)->state, PermissionState::Denied);
  EXPECT_EQ(handle.entry(SupportedBrowser::Chrome)->retry_at, clock.now() + 5s);
  scripted.push_back(ScriptResult::success("1\t1\thttps://news.example/\n"));
  scripted.push_back(ScriptResult::failure(AutomationError::other("boom \"x\"")));
  clock.advance(5s);
  pass();
  EXPECT_TRUE(log.contains(
      "web_automation: applying 1 redirect(s) to Chrome failed: Other(\"boom \\\"x\\\"\")"));
}

TEST_F(TabLoop, DisabledLoopRunsNoPassAndKeepsItsMemory) {
  block_news();
  chrome_tabs({{"https://news.example/"}});
  loop_once(parts, handle, kPage, memory);
  EXPECT_TRUE(sent.empty());
  handle.set_enabled(true);
  loop_once(parts, handle, kPage, memory);
  EXPECT_EQ(sent.size(), 2u);
  handle.set_enabled(false);
  save({}, {});
  loop_once(parts, handle, kPage, memory);
  EXPECT_EQ(sent.size(), 2u);
  handle.set_enabled(true);
  loop_once(parts, handle, kPage, memory);  // the restore pass, remembered across the pause
  EXPECT_EQ(fake.windows("Google Chrome")[0][0], "https://news.example/");
}

TEST_F(TabLoop, LongAddressesAndManyTabsSplitIntoScriptsThatFit) {
  LogCapture log;
  block_news();
  std::vector<std::string> tabs;
  for (int i = 0; i < 60; ++i)
    tabs.push_back("https://news.example/" + std::to_string(i) + "?" + std::string(1500, 'q'));
  // One address whose statement alone exceeds a script: it goes to the page without "u".
  tabs.push_back("https://news.example/huge?" + std::string(40000, '%'));
  chrome_tabs({tabs});
  pass();
  const auto windows = fake.windows("Google Chrome");
  for (int i = 0; i < 60; ++i) EXPECT_EQ(windows[0][i], redirect_of(tabs[i], kNewsDetails)) << i;
  EXPECT_EQ(windows[0][60], std::string(kPage) + "?" + kNewsDetails.substr(1));
  size_t applied = 0;
  for (size_t i = 1; i < sent.size(); ++i) EXPECT_LE(sent[i].size(), kMaxActionScriptBytes);
  for (const auto& l : log.lines())
    if (l.find("web_automation: applied ") != std::string::npos) ++applied;
  EXPECT_EQ(applied, sent.size() - 1);
  EXPECT_GE(applied, 2u);
}

TEST(ActionScripts, OrderAndShapeAndSplitting) {
  const std::vector<TabAction> two = {{1, 2, "https://a.org/?x=1&y=2", std::nullopt},
                                      {3, 4, "https://b.org/", std::nullopt}};
  const auto scripts = build_action_scripts(SupportedBrowser::Brave, two);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].actions, 2u);
  EXPECT_EQ(scripts[0].text,
            "if application \"Brave Browser\" is running then\n"
            "  tell application \"Brave Browser\"\n"
            "  try\n"
            "    set URL of tab 2 of window 1 to \"https://a.org/?x=1\" & \"&\" & \"y=2\"\n"
            "  end try\n"
            "  try\n"
            "    set URL of tab 4 of window 3 to \"https://b.org/\"\n"
            "  end try\n"
            "  end tell\n"
            "end if");
  // A restore too long for any script is left out; the others keep their order.
  const std::vector<TabAction> mixed = {{1, 1, std::string(120000, 'a'), std::nullopt},
                                        {1, 2, "https://c.org/", std::nullopt}};
  const auto kept = build_action_scripts(SupportedBrowser::Safari, mixed);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].actions, 1u);
}

struct ListingCase {
  std::string name;
  std::string output;
  std::vector<Tab> rows;
};
void PrintTo(const ListingCase& c, std::ostream* os) {
  *os << c.name;
}

class Listing : public ::testing::TestWithParam<ListingCase> {};
TEST_P(Listing, Parses) {
  EXPECT_EQ(parse_tab_listing(GetParam().output), GetParam().rows);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Listing,
    ::testing::Values(
        ListingCase{"empty_address", "3\t7\t\n", {{"", 3, 7}}},
        ListingCase{"trimmed_and_plus", " 3 \t+7\tx", {{"x", 3, 7}}},
        ListingCase{"minus_skipped", "3\t-7\tx\n", {}},
        ListingCase{"empty_field_skipped", "3\t\tx\n", {}},
        ListingCase{"no_tab_skipped", "3\n", {}},
        ListingCase{"tabs_in_address", "3\t7\ta\tb\n", {{"a\tb", 3, 7}}},
        ListingCase{"one_tab_only", "3\t7", {{"", 3, 7}}},
        ListingCase{
            "crlf_and_blank_lines", "1\t1\ta\r\n\n\n2\t1\tb\r", {{"a", 1, 1}, {"b\r", 2, 1}}},
        ListingCase{"too_big", "4294967296\t1\tx\n4294967295\t1\ty\n", {{"y", 4294967295u, 1}}},
        ListingCase{"letters", "1a\t1\tx\n++1\t1\tx\n", {}},
        ListingCase{"tool_newline", "1\t1\thttps://a.org/\n\n", {{"https://a.org/", 1, 1}}}),
    [](const auto& info) { return info.param.name; });

TEST(TabListing, ScriptIsTheTwentyNineLines) {
  const std::string script = tab_listing_script(SupportedBrowser::Edge);
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 28);
  EXPECT_TRUE(
      script.starts_with("set _sep to tab\nset _eol to linefeed\nif application \"Microsoft Edge\" "
                         "is running then\n  tell application \"Microsoft Edge\"\n"));
  EXPECT_NE(script.find("\n        set _tabs to {}\n"), std::string::npos);
  EXPECT_TRUE(script.ends_with("\nelse\n  return \"\"\nend if"));
}

}  // namespace
}  // namespace zorv::web_automation
