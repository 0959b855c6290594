#include "platform/process_table.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "fakes/fake_process_table.h"
#include "support/sleep_copies.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

namespace fs = std::filesystem;
namespace pt = platform::process_table;

std::optional<std::string> name_of(const std::vector<pt::Process>& snapshot, pid_t pid) {
  for (const auto& p : snapshot)
    if (p.pid == pid) return p.name;
  return std::nullopt;
}

class ProcessTableTest : public ::testing::Test {
 protected:
  void SetUp() override { pt::set_scope_for_tests(root_.path()); }
  void TearDown() override { pt::set_scope_for_tests(std::nullopt); }

  testing::TempDir root_;
  testing::SleepCopies children_{root_.path()};
  pt::ProcTable table_;
};

TEST_F(ProcessTableTest, ListsChildrenUnderTheScopeByTheirNames) {
  const fs::path chrome = "Applications/Google Chrome.app/Contents/MacOS";
  const pid_t main = children_.start(chrome / "Google Chrome");
  // 20 bytes: `comm` keeps 15 of them, so the name comes from the executable.
  const pid_t helper = children_.start(
      "Applications/Google Chrome.app/Contents/Frameworks/Helpers/Google Chrome Helper");
  const pid_t firefox = children_.start("Applications/Firefox.app/Contents/MacOS/firefox");
  const pid_t upper = children_.start("other/FIREFOX");
  const pid_t content =
      children_.start("Applications/Safari.app/Contents/MacOS/Safari Web Content");
  // Exactly 15 bytes, the kernel's cut: the executable's name is taken, which is the same.
  const pid_t fifteen = children_.start("other/abcdefghijklmno");

  const auto snapshot = table_.snapshot();
  EXPECT_EQ(name_of(snapshot, main), "Google Chrome");
  EXPECT_EQ(name_of(snapshot, helper), "Google Chrome Helper");
  EXPECT_EQ(name_of(snapshot, firefox), "firefox");
  EXPECT_EQ(name_of(snapshot, upper), "FIREFOX");
  EXPECT_EQ(name_of(snapshot, content), "Safari Web Content");
  EXPECT_EQ(name_of(snapshot, fifteen), "abcdefghijklmno");
  // Nothing outside the scope: not this test program, not another test's children.
  EXPECT_EQ(snapshot.size(), 6u);
  EXPECT_FALSE(name_of(snapshot, ::getpid()));
  for (const auto& p : snapshot) EXPECT_EQ(p.uid, ::getuid());

  auto found = table_.find(helper);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "Google Chrome Helper");
  EXPECT_FALSE(table_.find(::getpid()));
  EXPECT_FALSE(table_.find(-1));
}

std::vector<pid_t> pids_of(const std::vector<pt::Process>& processes) {
  std::vector<pid_t> out;
  for (const auto& p : processes) out.push_back(p.pid);
  std::sort(out.begin(), out.end());
  return out;
}

// The search reads names first and the rest only for names wanted: the same rules must hold.
TEST_F(ProcessTableTest, ASearchByNameListsWhatTheSnapshotHolds) {
  children_.start("Applications/Google Chrome.app/Contents/MacOS/Google Chrome");
  children_.start("Applications/Google Chrome.app/Contents/Frameworks/Google Chrome Helper");
  children_.start("Applications/Firefox.app/Contents/MacOS/firefox");
  children_.start("other/abcdefghijklmno");
  const pid_t zombie = children_.start("Applications/Firefox.app/Contents/MacOS/firefox-bin", 1);
  ASSERT_TRUE(children_.wait_zombie(zombie));

  const pt::NameFilter filters[] = {
      [](std::string_view) { return true; },
      [](std::string_view) { return false; },
      [](std::string_view name) { return name.starts_with("Google Chrome"); },
      [](std::string_view name) { return name == "Google Chrome Helper"; },  // past the cut
      [](std::string_view name) { return name.starts_with("firefox"); },     // not the zombie
      [](std::string_view name) { return name == "abcdefghijklmno"; },
  };
  const auto all = table_.snapshot();
  ASSERT_EQ(all.size(), 4u);
  for (std::size_t i = 0; i < std::size(filters); ++i) {
    std::vector<pt::Process> expected;
    std::copy_if(all.begin(), all.end(), std::back_inserter(expected),
                 [&](const pt::Process& p) { return filters[i](p.name); });
    const auto found = table_.snapshot_named(filters[i]);
    EXPECT_EQ(pids_of(found), pids_of(expected)) << "filter " << i;
    for (const auto& p : found) EXPECT_EQ(name_of(all, p.pid), p.name);
  }
}

// Ticks since boot, as the start times count them.
std::uint64_t ticks_now() {
  std::ifstream uptime("/proc/uptime");
  double seconds = 0;
  uptime >> seconds;
  return static_cast<std::uint64_t>(seconds * static_cast<double>(::sysconf(_SC_CLK_TCK))) + 1;
}

// Children start after this program and before now, also one whose name looks like more fields.
TEST_F(ProcessTableTest, StartTimesAreReadPastANameWithParenthesesAndSpaces) {
  pt::set_scope_for_tests(std::nullopt);
  const auto self = table_.find(::getpid());
  pt::set_scope_for_tests(root_.path());
  ASSERT_TRUE(self);
  EXPECT_GT(self->start_time, 0u);
  const pid_t odd = children_.start("bin/x) R 1 2 (y");
  const pid_t plain = children_.start("bin/plain");
  const std::uint64_t now = ticks_now();
  const auto snapshot = table_.snapshot();
  ASSERT_EQ(snapshot.size(), 2u);
  for (const auto& p : snapshot) {
    EXPECT_GE(p.start_time, self->start_time) << p.name;
    EXPECT_LE(p.start_time, now) << p.name;
    EXPECT_EQ(table_.find(p.pid)->start_time, p.start_time) << p.name;
  }
  EXPECT_EQ(name_of(snapshot, odd), "x) R 1 2 (y");
  EXPECT_TRUE(name_of(snapshot, plain));
}

TEST_F(ProcessTableTest, ADeletedExecutableKeepsItsNameWithoutTheSuffix) {
  const fs::path relative = "Applications/Brave Browser.app/Contents/MacOS/Brave Browser Helper";
  const pid_t pid = children_.start(relative);
  fs::remove(root_.path() / relative);
  auto found = table_.find(pid);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "Brave Browser Helper");
}

TEST_F(ProcessTableTest, AZombieIsNotListed) {
  const pid_t alive = children_.start("bin/alive");
  const pid_t zombie = children_.start("bin/zombie", 1);
  ASSERT_TRUE(children_.wait_zombie(zombie));
  const auto snapshot = table_.snapshot();
  EXPECT_TRUE(name_of(snapshot, alive));
  EXPECT_FALSE(name_of(snapshot, zombie));
  EXPECT_FALSE(table_.find(zombie));
  EXPECT_FALSE(table_.send(zombie, pt::Signal::Kill).ok());
}

TEST_F(ProcessTableTest, SignalsReachOnlyListedProcesses) {
  const pid_t term = children_.start("bin/term-me");
  const pid_t kill = children_.start("bin/kill-me");
  ASSERT_TRUE(table_.send(term, pt::Signal::Term).ok());
  ASSERT_TRUE(table_.send(kill, pt::Signal::Kill).ok());
  int status = children_.reap(term);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  status = children_.reap(kill);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  // This program lies outside the scope: refused with the system's text, and it lives on.
  auto refused = table_.send(::getpid(), pt::Signal::Term);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "No such process");
}

TEST(ProcessTableUnscoped, ListsThisProgramUnderItsName) {
  pt::ProcTable table;
  auto self = table.find(::getpid());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->name, fs::read_symlink("/proc/self/exe").filename().string().substr(0, 15));
  EXPECT_EQ(self->uid, ::getuid());
}

TEST(FakeProcessTable, StandsInForTheSystemWhileItLives) {
  {
    testing::FakeProcessTable fake;
    const pid_t stubborn = fake.add("Google Chrome");
    fake.ignore_term(stubborn);
    const pid_t other = fake.add("Safari", ::getuid() + 1);
    auto& table = pt::current();
    EXPECT_EQ(table.snapshot().size(), 1u);
    EXPECT_EQ(table.snapshot_named([](std::string_view name) { return name == "Safari"; }).size(),
              0u);
    EXPECT_EQ(table.snapshot_named([](std::string_view name) { return name != "Safari"; }).size(),
              1u);
    EXPECT_FALSE(table.send(other, pt::Signal::Kill).ok());
    EXPECT_TRUE(table.send(stubborn, pt::Signal::Term).ok());
    EXPECT_TRUE(table.find(stubborn));
    fake.fail_next_signal(stubborn, EPERM);
    EXPECT_EQ(table.send(stubborn, pt::Signal::Kill).error(), "Operation not permitted");
    EXPECT_TRUE(table.send(stubborn, pt::Signal::Kill).ok());
    EXPECT_FALSE(table.find(stubborn));
    EXPECT_EQ(fake.signals().size(), 3u);
  }
  EXPECT_NE(dynamic_cast<pt::ProcTable*>(&pt::current()), nullptr);
}

}  // namespace
}  // namespace zorv
