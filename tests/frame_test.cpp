#include "native_host/frame.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/frames.h"
#include "support/temp_dir.h"

namespace zorv::native_host {
namespace {

using testing::frame;
using testing::length_prefix;
using testing::TempDir;

TEST(HostMessage, NothingBlockedIsTwentyEightBytes) {
  std::string text = encode_message({});
  EXPECT_EQ(text, R"({"blocklist":[],"blocks":[]})");
  TempDir dir;
  int fd = ::open((dir / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_TRUE(write_frame(fd, text).ok());
  ::close(fd);
  EXPECT_EQ(testing::read_file(dir / "out"), std::string("\x1c\0\0\0", 4) + text);
}

TEST(HostMessage, KeysInRecordOrderAndAbsentFieldsLeftOut) {
  Payload payload{{"a.example", "b.example"},
                  {BlockInfo{"work",
                             "Work",
                             std::nullopt,
                             std::nullopt,
                             {"b.example", "a.example"},
                             "activeBlock",
                             1'700'000'000'000,
                             1'600'000'000'000},
                   BlockInfo{"bare",
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             {},
                             "schedule",
                             std::nullopt,
                             std::nullopt}}};
  EXPECT_EQ(
      encode_message(payload),
      R"({"blocklist":["a.example","b.example"],"blocks":[)"
      R"({"blocklistId":"work","name":"Work","domains":["b.example","a.example"],"source":"activeBlock",)"
      R"("endsAt":1700000000000,"startedAt":1600000000000},)"
      R"({"blocklistId":"bare","domains":[],"source":"schedule"}]})");
}

TEST(HostMessage, StringsEscapedOnlyAsJsonRequires) {
  std::string out;
  BlockInfo info{"q\"\n/é", std::nullopt, "🌱", "#00ff00", {}, "activeBlock", 1, 0};
  write_block_info(out, info);
  EXPECT_EQ(
      out,
      R"({"blocklistId":"q\"\n/é","emoji":"🌱","color":"#00ff00","domains":[],"source":"activeBlock",)"
      R"("endsAt":1,"startedAt":0})");
}

using Events = std::vector<std::string>;  // "msg:<text>", "eof", "error:<text>"
// Bytes and events are made when the case runs: every test process registers the table, and the
// frames at the limit are a mebibyte each.
struct ReadCase {
  const char* name;
  std::string (*input)();
  Events (*events)();
  bool logs_skip = false;
};
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

std::string describe(const HostEvent& event) {
  if (auto* m = std::get_if<HostEvent::Message>(&event.value)) return "msg:" + m->text;
  if (std::holds_alternative<HostEvent::Eof>(event.value)) return "eof";
  if (auto* e = std::get_if<HostEvent::Error>(&event.value)) return "error:" + e->text;
  return "refresh";
}

class Reading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reading, TurnsBytesIntoEvents) {
  TempDir dir;
  testing::write_file(dir / "in", GetParam().input());
  int fd = ::open((dir / "in").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<std::string> logged;
  FrameReader reader(fd, [&](std::string_view line) { logged.emplace_back(line); });
  Events events;
  for (;;) {
    events.push_back(describe(reader.next()));
    if (!events.back().starts_with("msg:")) break;
  }
  ::close(fd);
  EXPECT_EQ(events, GetParam().events());
  if (GetParam().logs_skip) {
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("skipping incoming frame of ", 0), 0u) << logged[0];
  } else {
    EXPECT_TRUE(logged.empty());
  }
}

std::string past_limit() {
  return std::string(kMaxIncomingFrame + 1, 'x');
}
std::string at_limit() {
  return std::string(kMaxIncomingFrame, 'y');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reading,
    ::testing::Values(
        ReadCase{"nothing", [] { return std::string(); }, [] { return Events{"eof"}; }},
        ReadCase{"three_bytes_of_a_length", [] { return std::string("\x05\0\0", 3); },
                 [] { return Events{"eof"}; }},
        ReadCase{"zero_length_then_message", [] { return frame("") + frame(R"({"a":1})"); },
                 [] {
                   return Events{"msg:", R"(msg:{"a":1})", "eof"};
                 }},
        ReadCase{"invalid_utf8_dropped", [] { return frame("\xff\xfe") + frame("ok"); },
                 [] {
                   return Events{"msg:ok", "eof"};
                 }},
        ReadCase{"cut_body", [] { return length_prefix(10) + "abc"; },
                 [] { return Events{"error:payload: unexpected end of input"}; }},
        ReadCase{"huge_length_then_end", [] { return length_prefix(0xffffffffu); },
                 [] { return Events{"error:payload: unexpected end of input"}; }, true},
        ReadCase{"oversized_frame_skipped_in_step",
                 [] { return frame(past_limit()) + frame("next"); },
                 [] {
                   return Events{"msg:next", "eof"};
                 },
                 true},
        ReadCase{"frame_at_the_limit_accepted", [] { return frame(at_limit()); },
                 [] {
                   return Events{"msg:" + at_limit(), "eof"};
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reading, ReadFailureIsAnErrorEvent) {
  FrameReader reader(-1, [](std::string_view) {});
  EXPECT_EQ(describe(reader.next()), "error:Bad file descriptor");
}

}  // namespace
}  // namespace zorv::native_host
