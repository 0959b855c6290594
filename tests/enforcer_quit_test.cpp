// Quitting real processes: copies of /bin/sleep in application-bundle layouts, the table narrowed
// to the test's own folder.
#include <gtest/gtest.h>

#include <thread>

#include "enforcer/enforcer.h"
#include "support/data_env.h"
#include "support/sleep_copies.h"
#include "support/temp_dir.h"

namespace zorv::enforcer {
namespace {

using namespace std::chrono_literals;
namespace process_table = platform::process_table;

class RealQuit : public ::testing::Test {
 protected:
  RealQuit() {
    process_table::set_scope_for_tests(dir_.path());
    // The waits shrink so the test stays quick; the order of steps is what counts.
    state_.seams.sleep = [](std::chrono::milliseconds d) {
      std::this_thread::sleep_for(std::min(d, 300ms));
    };
  }
  ~RealQuit() override { process_table::set_scope_for_tests(std::nullopt); }

  bool listed(pid_t pid) { return process_table::current().find(pid).has_value(); }

  testing::TempDir dir_;
  testing::SleepCopies copies_{dir_.path()};
  EnforcerState state_;
};

TEST_F(RealQuit, EndsTheBrowsersProcessesAndSparesLookAlikes) {
  testing::LogCapture log;
  const pid_t chrome = copies_.start("Applications/Google Chrome.app/Contents/MacOS/Google Chrome");
  const pid_t stubborn =
      copies_.start("Applications/Other.app/Contents/MacOS/x Google Chrome", 120, true);
  const pid_t helper =
      copies_.start("Applications/Google Chrome.app/Contents/Frameworks/Google Chrome Helper");
  const pid_t canary =
      copies_.start("Applications/Google Chrome Canary.app/Contents/MacOS/Google Chrome Canary");

  EXPECT_TRUE(quit_browser(state_, BrowserKey::Chrome));
  EXPECT_TRUE(copies_.wait_zombie(chrome));
  EXPECT_TRUE(copies_.wait_zombie(stubborn));
  EXPECT_EQ(WTERMSIG(copies_.reap(chrome)), SIGTERM);
  EXPECT_EQ(WTERMSIG(copies_.reap(stubborn)), SIGKILL);
  EXPECT_TRUE(
      log.contains(fmt::format("enforcer: SIGKILL pid={} name='x Google Chrome'", stubborn)));
  EXPECT_FALSE(log.contains(fmt::format("SIGKILL pid={} ", chrome)));
  EXPECT_TRUE(listed(helper));
  EXPECT_TRUE(listed(canary));
}

TEST_F(RealQuit, ACutProcessNameCountsByItsExecutable) {
  const pid_t edge =
      copies_.start("Applications/Fake Microsoft Edge.app/Contents/MacOS/Fake Microsoft Edge");
  auto listed_as = process_table::current().find(edge);
  ASSERT_TRUE(listed_as);
  EXPECT_EQ(listed_as->name, "Fake Microsoft Edge");
  EXPECT_TRUE(name_matches(listed_as->name, BrowserKey::Edge));
  EXPECT_TRUE(quit_browser(state_, BrowserKey::Edge));
  EXPECT_TRUE(copies_.wait_zombie(edge));
}

}  // namespace
}  // namespace zorv::enforcer
