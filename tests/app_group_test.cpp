#include "app_group/app_group.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "commands/grace.h"
#include "support/data_env.h"
#include "support/json.h"

namespace zorv::app_group {
namespace {

using zorv::testing::DataEnv;
using zorv::testing::LogCapture;
using zorv::testing::read_file;
using zorv::testing::set_mtime;
using zorv::testing::write_file;
namespace stdfs = std::filesystem;

std::string doc(const std::string& safari, const std::string& extra = "0") {
  return R"({"blocklists":[],"activeBlocks":[],"settings":{"blockingMethods":{"safari":")" +
         safari + R"("},"n":)" + extra + "}}";
}

size_t entries_in(const stdfs::path& dir) {
  return static_cast<size_t>(
      std::distance(stdfs::directory_iterator(dir), stdfs::directory_iterator()));
}

TEST(Mirror, WritesWholeCopiesAndRemovesThem) {
  DataEnv env;
  EXPECT_EQ(*blocklist_path(), env.mirror());
  ASSERT_TRUE(remove_blocklist_mirror());  // nothing there yet

  ASSERT_TRUE(write_blocklist_bytes("one"));
  ASSERT_TRUE(write_blocklist_bytes("two"));
  EXPECT_EQ(read_file(env.mirror()), "two");
  EXPECT_EQ(entries_in(env.mirror().parent_path()), 1u);

  ASSERT_TRUE(remove_blocklist_mirror());
  EXPECT_FALSE(stdfs::exists(env.mirror()));
}

TEST(Mirror, APlantedLinkIsReplacedAndNeverWrittenThrough) {
  DataEnv env;
  write_file(env.home() / "victim", "keep");
  stdfs::create_directories(env.mirror().parent_path());
  stdfs::create_symlink(env.home() / "victim", env.mirror());
  ASSERT_TRUE(write_blocklist_bytes("mirror"));
  EXPECT_FALSE(stdfs::is_symlink(env.mirror()));
  EXPECT_EQ(read_file(env.home() / "victim"), "keep");
}

// The mirror copies only a file the reader takes: past the nesting limit Safari's method cannot
// be read, so those bytes never reach the mirror.
class MirrorNesting : public ::testing::TestWithParam<int> {};

TEST_P(MirrorNesting, CopiesOnlyWhatTheReaderTakes) {
  DataEnv env;
  const int depth = GetParam();
  const auto data = env.home() / "data.json";
  const std::string deep =
      doc("extension", std::string(depth - 2, '[') + std::string(depth - 2, ']'));
  write_file(data, doc("extension"));
  ASSERT_TRUE(sync_blocklist_from(data));
  write_file(data, deep);
  ASSERT_TRUE(sync_blocklist_from(data));
  if (depth > 127)
    EXPECT_FALSE(stdfs::exists(env.mirror()));
  else
    EXPECT_EQ(read_file(env.mirror()), deep);
}

INSTANTIATE_TEST_SUITE_P(Levels, MirrorNesting, ::testing::Values(126, 127, 128));

TEST(Mirror, SyncFollowsSafarisMethodInTheGivenFile) {
  DataEnv env;
  const auto data = env.home() / "data.json";
  write_file(data, doc("extension"));
  ASSERT_TRUE(sync_blocklist_from(data));
  EXPECT_EQ(read_file(env.mirror()), doc("extension"));

  write_file(data, doc("automation"));
  ASSERT_TRUE(sync_blocklist_from(data));
  EXPECT_FALSE(stdfs::exists(env.mirror()));

  LogCapture log;
  write_file(data, doc("extension"));
  maybe_mirror_after_save(data, "the bytes just written");
  EXPECT_EQ(read_file(env.mirror()), "the bytes just written");
  write_file(data, doc("automation"));
  maybe_mirror_after_save(data, "ignored");
  EXPECT_FALSE(stdfs::exists(env.mirror()));

  stdfs::remove_all(env.home() / "Library" / "Group Containers");
  write_file(env.home() / "Library" / "Group Containers", "in the way");
  write_file(data, doc("extension"));
  maybe_mirror_after_save(data, "x");
  EXPECT_TRUE(log.contains("[WARN] App Group mirror write failed: "));
  EXPECT_FALSE(sync_blocklist_from(data));
}

// ---- the loop

enum class Step {
  Rewrite,          // new content, a new modification time
  RewriteSameTime,  // new content, the modification time put back
  NanosecondsOnly,  // new content, same seconds, other nanoseconds
  SwitchToAutomation,
  RecreateMirror,  // someone puts a mirror back
  Delete,
  EditSetting,  // through the accessors, which do not mirror themselves
};

struct LoopCase {
  const char* name;
  std::string initial_method;
  std::vector<Step> steps;  // each followed by one pass
  std::optional<std::string>
      mirror;  // expected after the last pass; "@file" means the file's bytes
};
void PrintTo(const LoopCase& c, std::ostream* os) {
  *os << c.name;
}

class Loop : public ::testing::TestWithParam<LoopCase> {
 protected:
  DataEnv env;
};

TEST_P(Loop, CatchesWritersThatDoNotMirrorThemselves) {
  const auto& c = GetParam();
  const auto data = env.per_user_file();
  write_file(data, doc(c.initial_method));
  set_mtime(data, 1'700'000'000, 100);

  SyncLoop loop(data);
  loop.start();
  EXPECT_EQ(stdfs::exists(env.mirror()), c.initial_method == "extension");

  int n = 1;
  for (Step s : c.steps) {
    const std::string next = doc("extension", std::to_string(n++));
    switch (s) {
      case Step::Rewrite:
        write_file(data, next);
        set_mtime(data, 1'700'000'000 + n, 0);
        break;
      case Step::RewriteSameTime:
        write_file(data, next);
        set_mtime(data, 1'700'000'000, 100);
        break;
      case Step::NanosecondsOnly:
        write_file(data, next);
        set_mtime(data, 1'700'000'000, 100 + n);
        break;
      case Step::SwitchToAutomation:
        write_file(data, doc("automation"));
        break;
      case Step::RecreateMirror:
        write_file(env.mirror(), "stale");
        break;
      case Step::Delete:
        stdfs::remove(data);
        break;
      case Step::EditSetting:
        ASSERT_TRUE(commands::grace::set_extension_grace_seconds(env.app, 7));
        break;
    }
    loop.pass();
  }

  if (!c.mirror) {
    EXPECT_FALSE(stdfs::exists(env.mirror()));
  } else {
    EXPECT_EQ(read_file(env.mirror()), *c.mirror == "@file" ? read_file(data) : *c.mirror);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Loop,
    ::testing::Values(
        LoopCase{"InitialMirror", "extension", {}, "@file"},
        LoopCase{"NoMirrorOnAutomation", "automation", {}, std::nullopt},
        LoopCase{"ChangeIsMirrored", "extension", {Step::Rewrite}, "@file"},
        LoopCase{"SettingEditIsMirrored", "extension", {Step::EditSetting}, "@file"},
        LoopCase{"NanosecondOnlyChangeCounts", "extension", {Step::NanosecondsOnly}, "@file"},
        LoopCase{
            "UnchangedTimeIsNotCopied", "extension", {Step::RewriteSameTime}, doc("extension")},
        LoopCase{"DeletedFileRemovesTheMirror", "extension", {Step::Delete}, std::nullopt},
        LoopCase{
            "SwitchedAwayRemovesTheMirror", "extension", {Step::SwitchToAutomation}, std::nullopt},
        LoopCase{"RecreatedMirrorIsRemovedAgain",
                 "extension",
                 {Step::SwitchToAutomation, Step::RecreateMirror},
                 std::nullopt},
        LoopCase{"SwitchedBackMirrorsAgain", "automation", {Step::Rewrite}, "@file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoopThread, StartsOnceWithTheFirstPathAndSleepsBetweenPasses) {
  DataEnv env;
  const auto first = env.home() / "first.json";
  const auto second = env.home() / "second.json";
  write_file(first, doc("extension", "1"));
  write_file(second, doc("extension", "2"));

  std::mutex m;
  std::condition_variable cv;
  std::vector<std::chrono::milliseconds> sleeps;
  bool done = false;
  auto sleep = [&](std::chrono::milliseconds d) {
    std::lock_guard lock(m);
    sleeps.push_back(d);
    if (sleeps.size() < 3) return true;
    done = true;
    cv.notify_all();
    return false;
  };
  // The flag is process-wide; ctest gives each suite a process of its own, and this case is its
  // suite's only one.
  if (!ensure_sync_loop(first, sleep)) GTEST_SKIP() << "the loop already started in this process";
  EXPECT_FALSE(ensure_sync_loop(second, sleep));
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; }));
    EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(2000)));
  }
  EXPECT_EQ(read_file(env.mirror()), doc("extension", "1"));
}

}  // namespace
}  // namespace zorv::app_group
