#include "safari_services/safari_services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorv {
namespace {

namespace ss = safari_services;

// The scripted bridge: one reply for every call.
std::int32_t g_status = 0;
std::string g_reply;
std::atomic<int> g_calls{0};

std::int32_t scripted_state(const char*, char* reply, std::size_t size) {
  ++g_calls;
  std::memcpy(reply, g_reply.data(), std::min(size, g_reply.size()));
  return g_status;
}
std::int32_t scripted_open(const char*) {
  ++g_calls;
  return g_status;
}
constexpr ss::BridgeFunctions kScripted{scripted_state, scripted_open};

class ScriptedBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = 0;
    ss::set_bridge_for_tests(&kScripted);
  }
  void TearDown() override { ss::set_bridge_for_tests(nullptr); }
};

struct Reply {
  std::int32_t status;
  std::string reply;
  std::variant<bool, ss::SafariBridgeError::Kind> expected;
  std::optional<std::string> text;  // the error's text, when it is checked
};

TEST_F(ScriptedBridge, ExtensionStateReadsTheReply) {
  using K = ss::SafariBridgeError::Kind;
  const std::string full(512, ' ');
  const std::vector<Reply> cases = {
      {0, R"({"enabled":true})", true, {}},
      {0, std::string(R"({"enabled":false,"extra":[1]})") + '\0' + "garbage", false, {}},
      // All 512 bytes without a NUL: parsed whole.
      {0, R"({"enabled":true})" + full.substr(16), true, {}},
      {0, R"({"enabled":1})", K::InvalidReply, R"(missing `enabled` field: {"enabled":1})"},
      {0, "[]", K::InvalidReply, "missing `enabled` field: []"},
      {3, R"({"error":"Safari said no"})", K::Bridge, "Safari said no"},
      {3, R"({"error":""})", K::Bridge, ""},
      {3, "{}", K::Bridge, "unknown"},
      {3, R"({"error":7})", K::Bridge, "unknown"},
      // Not JSON comes first, whatever the status.
      {3, "oops\"\\\n", K::InvalidReply, {}},
      {0, "", K::InvalidReply, {}},
  };
  for (const auto& c : cases) {
    g_status = c.status;
    g_reply = c.reply;
    auto got = ss::extension_state("viv.ezededivi.VuduveVadaradur");
    if (std::holds_alternative<bool>(c.expected)) {
      ASSERT_TRUE(std::holds_alternative<bool>(got)) << c.reply;
      EXPECT_EQ(std::get<bool>(got), std::get<bool>(c.expected)) << c.reply;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ss::SafariBridgeError>(got)) << c.reply;
    const auto& error = std::get<ss::SafariBridgeError>(got);
    EXPECT_EQ(error.kind, std::get<K>(c.expected)) << c.reply;
    if (c.text) {
      EXPECT_EQ(error.text, *c.text) << c.reply;
    }
  }
  // The reply is shown quoted and escaped after the reader's own message.
  g_status = 0;
  g_reply = "oops\"\\\n";
  auto bad = std::get<ss::SafariBridgeError>(ss::extension_state("x"));
  EXPECT_TRUE(bad.text.ends_with(R"(: "oops\"\\\n")")) << bad.text;
}

TEST_F(ScriptedBridge, ANulInTheBundleIdentifierNeverReachesTheBridge) {
  auto state = ss::extension_state(std::string("viv\0x", 5));
  ASSERT_TRUE(std::holds_alternative<ss::SafariBridgeError>(state));
  EXPECT_EQ(std::get<ss::SafariBridgeError>(state).kind,
            ss::SafariBridgeError::Kind::InvalidBundleId);
  auto open = ss::open_extension_settings(std::string("viv\0x", 5));
  ASSERT_TRUE(std::holds_alternative<ss::SafariBridgeError>(open));
  EXPECT_EQ(std::get<ss::SafariBridgeError>(open).kind,
            ss::SafariBridgeError::Kind::InvalidBundleId);
  EXPECT_EQ(g_calls, 0);

  g_status = 0;
  EXPECT_TRUE(std::holds_alternative<std::monostate>(ss::open_extension_settings("viv")));
  g_status = 9;
  auto failed = ss::open_extension_settings("viv");
  ASSERT_TRUE(std::holds_alternative<ss::SafariBridgeError>(failed));
  EXPECT_EQ(std::get<ss::SafariBridgeError>(failed).text,
            "showPreferencesForExtension reported an error");
}

TEST(SafariBridgeLibrary, AnswersUnavailableFromSeveralThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> unavailable{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      auto state = ss::extension_state("viv.ezededivi.VuduveVadaradur");
      if (auto* e = std::get_if<ss::SafariBridgeError>(&state);
          e && e->kind == ss::SafariBridgeError::Kind::Bridge &&
          e->text == "Safari is not available on this system")
        ++unavailable;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(unavailable, 8);
  EXPECT_TRUE(std::holds_alternative<ss::SafariBridgeError>(ss::open_extension_settings("viv")));
}

}  // namespace
}  // namespace zorv
