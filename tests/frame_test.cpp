#include "native_host/frame.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
                  {BlockInfo{"work", "Work", std::nullopt, std::nullopt, {"b.example", "a.example"}, "activeBlock",
                             1'700'000'000'000, 1'600'000'000'000},
                   BlockInfo{"bare", std::nullopt, std::nullopt, std::nullopt, {}, "schedule", std::nullopt,
                             std::nullopt}}};
  EXPECT_EQ(encode_message(payload),
            R"({"blocklist":["a.example","b.example"],"blocks":[)"
            R"({"blocklistId":"work","name":"Work","domains":["b.example","a.example"],"source":"activeBlock",)"
            R"("endsAt":1700000000000,"startedAt":1600000000000},)"
            R"({"blocklistId":"bare","domains":[],"source":"schedule"}]})");
}

TEST(HostMessage, StringsEscapedOnlyAsJsonRequires) {
  std::string out;
  BlockInfo info{"q\"\n/é", std::nullopt, "🌱", "#00ff00", {}, "activeBlock", 1, 0};
  write_block_info(out, info);
  EXPECT_EQ(out, R"({"blocklistId":"q\"\n/é","emoji":"🌱","color":"#00ff00","domains":[],"source":"activeBlock",)"
                 R"("endsAt":1,"startedAt":0})");
}

struct ReadCase {
  const char* name;
  std::string input;
  std::vector<std::string> events;  // "msg:<text>", "eof", "error:<text>"
  bool logs_skip = false;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

std::string describe(const HostEvent& event) {
  if (auto* m = std::get_if<HostEvent::Message>(&event.value)) return "msg:" + m->text;
  if (std::holds_alternative<HostEvent::Eof>(event.value)) return "eof";
  if (auto* e = std::get_if<HostEvent::Error>(&event.value)) return "error:" + e->text;
  return "refresh";
}

class Reading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reading, TurnsBytesIntoEvents) {
  TempDir dir;
  testing::write_file(dir / "in", GetParam().input);
  int fd = ::open((dir / "in").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<std::string> logged;
  FrameReader reader(fd, [&](std::string_view line) { logged.emplace_back(line); });
  std::vector<std::string> events;
  for (;;) {
    events.push_back(describe(reader.next()));
    if (!events.back().starts_with("msg:")) break;
  }
  ::close(fd);
  EXPECT_EQ(events, GetParam().events);
  if (GetParam().logs_skip) {
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("skipping incoming frame of ", 0), 0u) << logged[0];
  } else {
    EXPECT_TRUE(logged.empty());
  }
}

const std::string kPastLimit(kMaxIncomingFrame + 1, 'x');
const std::string kAtLimit(kMaxIncomingFrame, 'y');

INSTANTIATE_TEST_SUITE_P(
    Cases, Reading,
    ::testing::Values(
        ReadCase{"nothing", "", {"eof"}},
        ReadCase{"three_bytes_of_a_length", std::string("\x05\0\0", 3), {"eof"}},
        ReadCase{"zero_length_then_message", frame("") + frame(R"({"a":1})"), {"msg:", R"(msg:{"a":1})", "eof"}},
        ReadCase{"invalid_utf8_dropped", frame("\xff\xfe") + frame("ok"), {"msg:ok", "eof"}},
        ReadCase{"cut_body", length_prefix(10) + "abc", {"error:payload: unexpected end of input"}},
        ReadCase{"huge_length_then_end", length_prefix(0xffffffffu), {"error:payload: unexpected end of input"}, true},
        ReadCase{"oversized_frame_skipped_in_step", frame(kPastLimit) + frame("next"), {"msg:next", "eof"}, true},
        ReadCase{"frame_at_the_limit_accepted", frame(kAtLimit), {"msg:" + kAtLimit, "eof"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reading, ReadFailureIsAnErrorEvent) {
  FrameReader reader(-1, [](std::string_view) {});
  EXPECT_EQ(describe(reader.next()), "error:Bad file descriptor");
}

}  // namespace
}  // namespace zorv::native_host
