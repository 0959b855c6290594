#include "support/log.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zorv::log {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(LogLine, FormatsUtcDateTimeTargetAndLevel) {
  auto when = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{8} +
              std::chrono::minutes{4} + std::chrono::seconds{59} + std::chrono::milliseconds{999};
  EXPECT_EQ(format_line(when, Level::Info, "zorv_block_lib",
                        "startup: launched by autostart, window hidden"),
            "[2025-03-01][08:04:59][zorv_block_lib][INFO] startup: launched by autostart, window "
            "hidden\n");
  EXPECT_EQ(format_line(when, Level::Warn, "zorv_block_lib::enforcer", "x"),
            "[2025-03-01][08:04:59][zorv_block_lib::enforcer][WARN] x\n");
}

struct CapCase {
  size_t existing;  // bytes in the file when the sink opens it
  size_t record;    // bytes of the record then written
  size_t expected;  // file size afterwards
};
void PrintTo(const CapCase& c, std::ostream* os) {
  *os << c.existing << "+" << c.record << "->" << c.expected;
}

class LogCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(LogCap, DeletesAndRestartsAtTheCap) {
  TempDir dir;
  auto path = dir / "Zorv Block.log";
  const CapCase& c = GetParam();
  if (c.existing) write_file(path, std::string(c.existing, 'x'));
  FileSink sink(path);
  sink.write(std::string(c.record, 'y'));
  EXPECT_EQ(std::filesystem::file_size(path), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogCap,
    ::testing::Values(CapCase{40'000, 10, 10},         // full at open: deleted before the write
                      CapCase{39'990, 20, 20},         // the record would carry it past the cap
                      CapCase{39'990, 10, 40'000},     // exactly at the cap is allowed
                      CapCase{0, 50'000, 50'000},      // an empty file is never rotated
                      CapCase{100, 50'000, 50'000}));  // oversized record lands whole, fresh

TEST(LogSinks, EveryRecordReachesEachSinkWholeAndDebugIsDropped) {
  TempDir dir;
  auto path = dir / "a.log";
  std::vector<std::unique_ptr<Sink>> sinks;
  sinks.push_back(std::make_unique<FileSink>(path));
  attach(std::move(sinks));
  info("zorv_block_lib", "hello {}", 1);
  debug("zorv_block_lib", "dropped");
  warn("zorv_block_lib::x", "step: {}", "failed");
  detach();
  info("zorv_block_lib", "after detach");
  std::string text = read_file(path);
  EXPECT_NE(text.find("[zorv_block_lib][INFO] hello 1\n"), std::string::npos);
  EXPECT_NE(text.find("[zorv_block_lib::x][WARN] step: failed\n"), std::string::npos);
  EXPECT_EQ(text.find("dropped"), std::string::npos);
  EXPECT_EQ(text.find("after detach"), std::string::npos);
}

TEST(LogSinks, AStepGoneOnPastIsLoggedAtDebugOnlyWhenItFailed) {
  TempDir dir;
  auto path = dir / "a.log";
  std::vector<std::unique_ptr<Sink>> sinks;
  sinks.push_back(std::make_unique<FileSink>(path));
  attach(std::move(sinks), Level::Debug);
  debug_if_failed("zorv_block_lib::x", "show", Status(make_error("no window labelled main")));
  debug_if_failed("zorv_block_lib::x", "hide", ok_status());
  debug_if_failed("zorv_block_lib::x", "read", Result<int>(7));
  detach();
  std::string text = read_file(path);
  EXPECT_NE(text.find("[zorv_block_lib::x][DEBUG] show failed: no window labelled main\n"),
            std::string::npos);
  EXPECT_EQ(text.find("hide"), std::string::npos);
  EXPECT_EQ(text.find("read"), std::string::npos);
}

TEST(LogSinks, RefusesToFollowALinkAtTheLogPath) {
  TempDir dir;
  write_file(dir / "target", "keep");
  std::filesystem::create_symlink(dir / "target", dir / "x.log");
  EXPECT_THROW(FileSink(dir / "x.log"), std::system_error);
  EXPECT_EQ(read_file(dir / "target"), "keep");
}

}  // namespace
}  // namespace zorv::log
