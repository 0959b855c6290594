#include "platform/runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "support/eventually.h"
#include "support/fake_tool.h"
#include "support/temp_dir.h"

namespace zorv::platform::runner {
namespace {

using namespace std::chrono_literals;

Outcome run_ok(const Command& command, const Options& options = {}) {
  auto r = run(command, options);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? *r : Outcome{};
}

Command sh(const std::string& script) {
  return {"/bin/sh", {"-c", script}};
}

struct ExitCase {
  int code;
  std::string text;
};
void PrintTo(const ExitCase& c, std::ostream* os) {
  *os << c.code;
}

class RunnerExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(RunnerExitTest, ReportsTheExitCode) {
  auto outcome = run_ok(sh("exit " + std::to_string(GetParam().code)));
  ASSERT_TRUE(outcome.exit_code);
  EXPECT_EQ(*outcome.exit_code, GetParam().code);
  EXPECT_FALSE(outcome.signal);
  EXPECT_EQ(outcome.success(), GetParam().code == 0);
  EXPECT_EQ(outcome.status_text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Codes, RunnerExitTest,
                         ::testing::Values(ExitCase{0, "exit status: 0"},
                                           ExitCase{1, "exit status: 1"},
                                           ExitCase{42, "exit status: 42"},
                                           ExitCase{255, "exit status: 255"}),
                         [](const auto& info) { return std::to_string(info.param.code); });

TEST(RunnerTest, ReportsTheSignalThatEndedTheChild) {
  auto outcome = run_ok(sh("echo before; kill -TERM $$; echo after"));
  EXPECT_FALSE(outcome.exit_code);
  ASSERT_TRUE(outcome.signal);
  EXPECT_EQ(*outcome.signal, SIGTERM);
  EXPECT_EQ(outcome.status_text(), "signal: 15");
  EXPECT_EQ(outcome.out, "before\n");
}

TEST(RunnerTest, DrainsBothPipesTogether) {
  // Fills standard error far past a pipe's buffer before writing a byte of standard output: a
  // reader that waited on one pipe alone would stall the child for ever.
  auto outcome =
      run_ok(sh("head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 200000 /dev/zero | tr '\\0' o;"
                "head -c 100000 /dev/zero | tr '\\0' e >&2; exit 3"),
             {.time_limit = 20s});
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.exit_code, 3);
  EXPECT_EQ(outcome.out, std::string(200000, 'o'));
  EXPECT_EQ(outcome.err, std::string(400000, 'e'));
}

TEST(RunnerTest, PassesArgumentsAsTheyStandWithoutAShell) {
  testing::TempDir tmp;
  testing::FakeTool tool(tmp / "usr/bin/open");
  const std::vector<std::string> args = {"-a", "Brave Browser", "a b; $(id) `x` \"q\"", "", "\n"};
  auto outcome = run_ok({tool.path().string(), args});
  EXPECT_TRUE(outcome.success());
  ASSERT_EQ(tool.calls().size(), 1u);
  EXPECT_EQ(tool.calls()[0], args);
}

TEST(RunnerTest, FakeToolTakesItsOutputAndStatusFromFilesBesideIt) {
  testing::TempDir tmp;
  testing::FakeTool tool(tmp / "bin/open");
  tool.set_stdout("out text");
  tool.set_stderr("err text\n");
  tool.set_exit_code(7);
  auto outcome = run_ok({tool.path().string(), {}});
  EXPECT_EQ(outcome.exit_code, 7);
  EXPECT_EQ(outcome.out, "out text");
  EXPECT_EQ(outcome.err, "err text\n");
  tool.set_signal(SIGKILL);
  outcome = run_ok({tool.path().string(), {"x"}});
  EXPECT_EQ(outcome.signal, SIGKILL);
  EXPECT_EQ(tool.calls().size(), 2u);
}

TEST(RunnerTest, FindsABareNameThroughPath) {
  testing::TempDir tmp;
  testing::FakeOsascriptInPath fake(tmp / "bin");
  fake.tool.set_stderr("from the fake");
  auto outcome = run_ok({"osascript", {"-e", "tell application \"Safari\" to activate"}});
  EXPECT_EQ(outcome.err, "from the fake");
  ASSERT_EQ(fake.tool.calls().size(), 1u);
  EXPECT_EQ(fake.tool.calls()[0][0], "-e");
}

TEST(RunnerTest, AMissingProgramAnswersTheSystemText) {
  for (const char* program : {"/nonexistent/zorv-tool", "zorv-no-such-tool-anywhere"}) {
    auto r = run({program, {"x"}});
    ASSERT_FALSE(r.ok()) << program;
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)") << program;
  }
}

TEST(RunnerTest, KillsAndReapsAtTheTimeLimit) {
  const auto start = std::chrono::steady_clock::now();
  auto outcome = run_ok(sh("echo started; exec sleep 30"), {.time_limit = 300ms});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(outcome.timed_out);
  EXPECT_EQ(outcome.signal, SIGKILL);
  EXPECT_EQ(outcome.out, "started\n");
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 10s);
  // Reaped: no child of ours is left, not even a zombie.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(RunnerTest, AChildWithinItsLimitIsNotKilled) {
  auto outcome = run_ok(sh("sleep 0.1; echo done"), {.time_limit = 10s});
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_TRUE(outcome.success());
  EXPECT_EQ(outcome.out, "done\n");
}

TEST(RunnerTest, StandardInputIsAtEndOfFile) {
  auto outcome = run_ok({"/bin/cat", {}}, {.time_limit = 10s});
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_TRUE(outcome.success());
  EXPECT_EQ(outcome.out, "");
}

TEST(RunnerTest, InheritsNoDescriptorOfOurs) {
  testing::TempDir tmp;
  // Opened without O_CLOEXEC on purpose, as a careless library would.
  int leaky = ::open((tmp / "leak").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(leaky, 3);
  // The shell lists its own descriptors from a second process; ":" keeps it from exec'ing ls.
  auto outcome = run_ok(sh("ls /proc/$$/fd; :"));
  ::close(leaky);
  EXPECT_EQ(outcome.out, "0\n1\n2\n");
}

// A caller's pipe must reach its end when we end, not when a detached child does.
TEST(RunnerTest, DetachedChildInheritsNoDescriptorOfOurs) {
  testing::TempDir tmp;
  int leaky[2];
  ASSERT_EQ(::pipe(leaky), 0);  // no O_CLOEXEC on purpose
  const auto log = tmp / "fds.log";
  int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  auto pid = start_detached(sh("ls /proc/$$/fd; sleep 2"), {.output_fd = fd, .new_session = true});
  ::close(fd);
  ASSERT_TRUE(pid.ok()) << pid.error();
  ::close(leaky[1]);
  // End of file at once although the child still runs.
  pollfd p{leaky[0], POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 1000), 1);
  char byte;
  EXPECT_EQ(::read(leaky[0], &byte, 1), 0);
  ::close(leaky[0]);
  testing::eventually([&] { return !testing::read_file(log).empty(); }, 2s);
  EXPECT_EQ(testing::read_file(log), "0\n1\n2\n");
  ::kill(*pid, SIGKILL);
}

TEST(RunnerTest, DetachedChildRunsInItsOwnSessionAndIsReaped) {
  testing::TempDir tmp;
  const auto log = tmp / "out.log";
  int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  auto pid = start_detached(sh("read a b c d e sid rest < /proc/$$/stat; echo \"$$ $sid\"; "
                               "echo err >&2"),
                            {.output_fd = fd, .new_session = true});
  ::close(fd);
  ASSERT_TRUE(pid.ok()) << pid.error();
  const auto proc = std::filesystem::path("/proc") / std::to_string(*pid);
  testing::eventually([&] { return !std::filesystem::exists(proc); }, 5s, 25ms);
  EXPECT_FALSE(std::filesystem::exists(proc)) << "the child was left as a zombie";
  EXPECT_EQ(testing::read_file(log), std::to_string(*pid) + " " + std::to_string(*pid) + "\nerr\n");
}

}  // namespace
}  // namespace zorv::platform::runner
