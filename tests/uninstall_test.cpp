// The self-uninstall: the bundle check before any step, the launch agents, the Trash, the log that
// the scripts write to, and the host killer run by bash against real processes.
#include "commands/uninstall.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/shell/login_item.h"
#include "platform/trash.h"
#include "support/data_env.h"
#include "support/deep_plist.h"
#include "support/eventually.h"
#include "support/headless_app.h"
#include "support/sleep_copies.h"
#include "support/temp_dir.h"

extern char** environ;

namespace zorv::commands::uninstall {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::DataEnv;
using testing::HeadlessApp;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

enum class Plist { Xml, Binary, Missing, Foreign, DeepBinary, DeepXml };

void write_info_plist(const fs::path& bundle, Plist kind) {
  if (kind == Plist::Missing) return;
  if (kind == Plist::DeepBinary || kind == Plist::DeepXml) {
    write_file(bundle / "Contents" / "Info.plist",
               kind == Plist::DeepBinary ? testing::deep_binary_plist(testing::kDeepBinaryLevels)
                                         : testing::deep_xml_plist(testing::kDeepXmlLevels));
    return;
  }
  plist_t dict = plist_new_dict();
  plist_dict_set_item(
      dict, "CFBundleIdentifier",
      plist_new_string(kind == Plist::Foreign ? "com.example.other" : "com.rarazivid"));
  char* bytes = nullptr;
  uint32_t length = 0;
  if (kind == Plist::Binary)
    plist_to_bin(dict, &bytes, &length);
  else
    plist_to_xml(dict, &bytes, &length);
  fs::create_directories(bundle / "Contents");
  write_file(bundle / "Contents" / "Info.plist", std::string(bytes, length));
  std::free(bytes);
  plist_free(dict);
}

// Polls a file until it holds `fragment`.
bool wait_for_text(const fs::path& file, const std::string& fragment,
                   std::chrono::seconds limit = 20s) {
  return testing::eventually(
      [&] {
        std::error_code ec;
        return fs::exists(file, ec) && read_file(file).find(fragment) != std::string::npos;
      },
      limit, 20ms);
}

bool alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

class Uninstall : public ::testing::Test {
 protected:
  fs::path apps() const { return env_.home().parent_path() / "Applications"; }
  fs::path agents() const { return env_.home() / "Library" / "LaunchAgents"; }
  fs::path trash() const { return env_.home() / ".Trash"; }
  fs::path log_file() const {
    return env_.home() / "Library" / "Logs" / "com.rarazivid" / "uninstall.log";
  }

  // Data, the login item and one agent of ours: what a refused uninstall must leave.
  void install_traces() {
    write_file(env_.per_user_file(), R"({"blocklists":[],"activeBlocks":[],"settings":{}})");
    ASSERT_TRUE(h_.app().login_item().enable());
    write_file(agents() / "com.rarazivid.agent.plist", "x");
  }
  void expect_traces_kept() {
    EXPECT_TRUE(fs::exists(env_.per_user_file()));
    EXPECT_TRUE(fs::exists(agents() / "com.rarazivid.agent.plist"));
    EXPECT_TRUE(*h_.app().login_item().is_enabled());
  }

  Status run(const std::string& executable, bool delete_data = true) {
    Environment env{[executable] { return std::optional(executable); }, [this] { ++exits_; }};
    return uninstall_self_macos(h_.app(), delete_data, env);
  }

  DataEnv env_;
  HeadlessApp h_;
  int exits_ = 0;
};

struct BundleCase {
  const char* label;
  std::string executable;  // under Applications
  std::string bundle;      // where the Info.plist goes; the expected bundle when `accepted`
  Plist plist;
  bool accepted;
};
void PrintTo(const BundleCase& c, std::ostream* os) {
  *os << c.label;
}

class BundleTable : public Uninstall, public ::testing::WithParamInterface<BundleCase> {};

TEST_P(BundleTable, OnlyOurOwnBundleIsRemovedAndAnythingElseIsRefusedBeforeAnyStep) {
  const auto& c = GetParam();
  const fs::path exe = apps() / c.executable;
  write_file(exe, "binary");
  write_info_plist(apps() / c.bundle, c.plist);
  if (c.bundle.starts_with("Outer.app/")) write_info_plist(apps() / "Outer.app", Plist::Xml);
  install_traces();

  auto result = run(exe.string());
  if (!c.accepted) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "could not resolve app bundle path");
    expect_traces_kept();
    EXPECT_TRUE(fs::exists(exe));
    EXPECT_FALSE(fs::exists(trash()));
    EXPECT_EQ(exits_, 0);
    return;
  }
  ASSERT_TRUE(result) << result.error();
  const fs::path name = fs::path(c.bundle).filename();
  EXPECT_TRUE(fs::is_directory(trash() / name));
  EXPECT_FALSE(fs::exists(apps() / c.bundle));
  EXPECT_FALSE(fs::exists(env_.per_user_file()));
  EXPECT_FALSE(fs::exists(agents() / "com.rarazivid.agent.plist"));
  EXPECT_FALSE(*h_.app().login_item().is_enabled());
  EXPECT_EQ(exits_, 1);
  // A nested bundle is its own: the one around it stays where it was.
  if (c.bundle.starts_with("Outer.app/")) {
    EXPECT_TRUE(fs::exists(apps() / "Outer.app" / "Contents"));
  }
  EXPECT_TRUE(wait_for_text(log_file(), "  no matching processes"));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BundleTable,
    ::testing::Values(BundleCase{"xml", "Zorv Block.app/Contents/MacOS/zorv-block",
                                 "Zorv Block.app", Plist::Xml, true},
                      BundleCase{"binary", "Zorv Block.app/Contents/MacOS/zorv-block",
                                 "Zorv Block.app", Plist::Binary, true},
                      BundleCase{"nested",
                                 "Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/zorv-block",
                                 "Outer.app/Contents/Helpers/Inner.app", Plist::Xml, true},
                      BundleCase{"missing_plist", "Zorv Block.app/Contents/MacOS/zorv-block",
                                 "Zorv Block.app", Plist::Missing, false},
                      BundleCase{"foreign_identifier", "Zorv Block.app/Contents/MacOS/zorv-block",
                                 "Zorv Block.app", Plist::Foreign, false},
                      BundleCase{"capital_extension", "Zorv Block.APP/Contents/MacOS/zorv-block",
                                 "Zorv Block.APP", Plist::Xml, false},
                      BundleCase{"bundle_higher_up", "Zorv Block.app/build/zorv-block",
                                 "Zorv Block.app", Plist::Xml, false},
                      BundleCase{"below_macos", "Zorv Block.app/Contents/MacOS/bin/zorv-block",
                                 "Zorv Block.app", Plist::Xml, false},
                      BundleCase{"not_utf8", "Zorv\xff.app/Contents/MacOS/zorv-block",
                                 "Zorv\xff.app", Plist::Xml, false},
                      // The host killer could not find a command line holding these.
                      BundleCase{"line_feed", "Zorv\nBlock.app/Contents/MacOS/zorv-block",
                                 "Zorv\nBlock.app", Plist::Xml, false},
                      BundleCase{"tab", "Zorv\tBlock.app/Contents/MacOS/zorv-block",
                                 "Zorv\tBlock.app", Plist::Xml, false},
                      BundleCase{"delete_character", "Zorv Block.app/Contents/MacOS/zorv-block\x7f",
                                 "Zorv Block.app", Plist::Xml, false},
                      BundleCase{"deep_binary_info_plist",
                                 "Zorv Block.app/Contents/MacOS/zorv-block", "Zorv Block.app",
                                 Plist::DeepBinary, false},
                      BundleCase{"deep_xml_info_plist", "Zorv Block.app/Contents/MacOS/zorv-block",
                                 "Zorv Block.app", Plist::DeepXml, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Uninstall, NoExecutablePathIsRefusedBeforeAnyStep) {
  install_traces();
  Environment env{[] { return std::optional<std::string>(); }, [this] { ++exits_; }};
  auto result = uninstall_self_macos(h_.app(), true, env);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "could not resolve app bundle path");
  expect_traces_kept();
}

TEST_F(Uninstall, RemovesLaunchAgentsByTheirLowerCasedNameAndUnlinksOnly) {
  const fs::path exe = apps() / "Zorv Block.app/Contents/MacOS/zorv-block";
  write_file(exe, "binary");
  write_info_plist(apps() / "Zorv Block.app", Plist::Xml);
  for (const char* name : {"com.rarazivid.agent.plist", "Zorv-Block-Agent.plist", "RARAZIVID.plist",
                           "zorv_block.plist", "com.example.agent.plist"})
    write_file(agents() / name, "x");
  fs::create_directories(agents() / "zorv-block.d");
  write_file(env_.home() / "elsewhere.plist", "keep");
  fs::create_symlink(env_.home() / "elsewhere.plist", agents() / "zorv-block-link.plist");
  write_file(env_.per_user_file(), "{}");

  ASSERT_TRUE(run(exe.string(), false));
  for (const char* gone : {"com.rarazivid.agent.plist", "Zorv-Block-Agent.plist", "RARAZIVID.plist",
                           "zorv-block-link.plist"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(agents() / gone))) << gone;
  for (const char* kept : {"zorv_block.plist", "com.example.agent.plist", "zorv-block.d"})
    EXPECT_TRUE(fs::exists(agents() / kept)) << kept;
  EXPECT_EQ(read_file(env_.home() / "elsewhere.plist"), "keep");
  // Without the wipe the data stays.
  EXPECT_TRUE(fs::exists(env_.per_user_file()));
  EXPECT_TRUE(wait_for_text(log_file(), "  no matching processes"));
}

TEST_F(Uninstall, AFailedTrashMoveFallsBackToTheScriptWhichRemovesTheBundle) {
  const fs::path bundle = apps() / "Zorv Block.app";
  write_file(bundle / "Contents/MacOS/zorv-block", "binary");
  write_info_plist(bundle, Plist::Xml);
  write_file(trash(), "not a folder");

  ASSERT_TRUE(run((bundle / "Contents/MacOS/zorv-block").string()));
  ASSERT_TRUE(wait_for_text(log_file(), "  step 3 OK"));
  const std::string log = read_file(log_file());
  EXPECT_NE(log.find("] uninstall starting; bundle=" + bundle.string() + "\n"), std::string::npos);
  EXPECT_NE(log.find("  step 1: mv -> " + trash().string() + "/Zorv Block.app."),
            std::string::npos);
  EXPECT_NE(log.find("  step 1 failed (exit=1)"), std::string::npos);
  EXPECT_NE(log.find("  step 2 failed (exit=127)"), std::string::npos);
  EXPECT_FALSE(fs::exists(bundle));
  EXPECT_EQ(read_file(trash()), "not a folder");
}

TEST_F(Uninstall, TheFallbackNeverMovesTheBundleThroughALinkedTrash) {
  const fs::path bundle = apps() / "Zorv Block.app";
  write_file(bundle / "Contents/MacOS/zorv-block", "binary");
  write_info_plist(bundle, Plist::Xml);
  const fs::path elsewhere = env_.home() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_symlink(elsewhere, trash());

  ASSERT_TRUE(run((bundle / "Contents/MacOS/zorv-block").string()));
  ASSERT_TRUE(wait_for_text(log_file(), "  step 3 OK")) << read_file(log_file());
  const std::string log = read_file(log_file());
  EXPECT_NE(log.find("  step 1 skipped: the Trash or the name in it is a symbolic link\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("  step 1 OK"), std::string::npos) << log;
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(fs::exists(bundle));
}

TEST_F(Uninstall, TheSelfDeleteScriptForAGoneBundleDoesNothing) {
  const int fd = open_uninstall_log(uninstall_log_path());
  ASSERT_GE(fd, 0);
  auto pid = start_self_delete(apps() / "Gone.app", fd);
  ::close(fd);
  ASSERT_TRUE(pid) << pid.error();
  EXPECT_TRUE(wait_for_text(log_file(), "  bundle path doesn't exist; nothing to do\n"));
}

TEST_F(Uninstall, TheLogIsOpenedWithoutFollowingALink) {
  write_file(env_.home() / "target.txt", "");
  fs::create_directories(log_file().parent_path());
  fs::create_symlink(env_.home() / "target.txt", log_file());
  EXPECT_EQ(uninstall_log_path(), log_file().string());
  errno = 0;
  EXPECT_EQ(open_uninstall_log(log_file()), -1);
  EXPECT_EQ(errno, ELOOP);

  // The uninstall goes on without its log; the planted target stays untouched.
  const fs::path exe = apps() / "Zorv Block.app/Contents/MacOS/zorv-block";
  write_file(exe, "binary");
  write_info_plist(apps() / "Zorv Block.app", Plist::Xml);
  ASSERT_TRUE(run(exe.string()));
  std::this_thread::sleep_for(1500ms);  // the detached script has had time to write, were it to
  EXPECT_EQ(read_file(env_.home() / "target.txt"), "");
  EXPECT_TRUE(fs::is_symlink(log_file()));
}

TEST_F(Uninstall, AFreshLogIsPrivateAndAppendedTo) {
  const int fd = open_uninstall_log(uninstall_log_path());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "a\n", 2), 2);
  ::close(fd);
  const int again = open_uninstall_log(uninstall_log_path());
  ASSERT_EQ(::write(again, "b\n", 2), 2);
  ::close(again);
  EXPECT_EQ(read_file(log_file()), "a\nb\n");
  EXPECT_EQ(testing::mode_of(log_file()) & 0777, 0600u);
}

// Without a home folder the log lies in a private folder of its own, fresh at every call. Only a
// user without a password entry has no home folder, so a child takes such a uid.
TEST(UninstallLog, WithoutAHomeFolderAFreshPrivateFolderIsMade) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to take a uid without a home folder";
  TempDir tmp;
  fs::permissions(tmp.path(), fs::perms::all);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    ::unsetenv("HOME");
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    if (::setgid(54321) != 0 || ::setuid(54321) != 0) ::_exit(3);
    const std::string text = uninstall_log_path() + "\n" + uninstall_log_path() + "\n";
    (void)!::write(pipe_fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const auto newline = out.find('\n');
  const fs::path first = out.substr(0, newline);
  const fs::path second = out.substr(newline + 1, out.size() - newline - 2);
  EXPECT_EQ(first.parent_path().parent_path(), tmp.path());
  EXPECT_EQ(first.filename(), "zorv-block-uninstall.log");
  EXPECT_NE(first.parent_path(), second.parent_path());
  EXPECT_TRUE(fs::is_directory(first.parent_path()));
  EXPECT_EQ(testing::mode_of(first.parent_path()) & 0777, 0700u);
}

TEST(Trash, TakenNamesGetANumberBeforeTheExtensionAndTheFolderIsPrivate) {
  DataEnv env;
  const fs::path trash = env.home() / ".Trash";
  for (int i = 0; i < 3; ++i) {
    const fs::path item = env.home() / "Apps" / "Zorv Block.app";
    write_file(item / "Contents" / "n", std::to_string(i));
    auto moved = platform::trash::move_to_trash(item);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_FALSE(fs::exists(item));
  }
  EXPECT_EQ(read_file(trash / "Zorv Block.app" / "Contents" / "n"), "0");
  EXPECT_EQ(read_file(trash / "Zorv Block 2.app" / "Contents" / "n"), "1");
  EXPECT_EQ(read_file(trash / "Zorv Block 3.app" / "Contents" / "n"), "2");
  EXPECT_EQ(testing::mode_of(trash) & 0777, 0700u);
}

TEST(Trash, APlainFileAtTheTrashGivesTheSystemText) {
  DataEnv env;
  write_file(env.home() / ".Trash", "x");
  write_file(env.home() / "Zorv Block.app" / "f", "y");
  auto moved = platform::trash::move_to_trash(env.home() / "Zorv Block.app");
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "Not a directory");
  EXPECT_TRUE(fs::exists(env.home() / "Zorv Block.app" / "f"));
}

TEST(UninstallScripts, QuotingAndEscaping) {
  EXPECT_EQ(quote_for_script("a'b"), "a'\\''b");
  EXPECT_EQ(escape_ere("/A (2)+.app/x$^*?.|[]{}\\"),
            "/A \\(2\\)\\+\\.app/x\\$\\^\\*\\?\\.\\|\\[\\]\\{\\}\\\\");
}

// The killer against real processes: a copy of sleep at our executable's path, one under the same
// name in another bundle and a shell holding our path as an argument.
class HostKiller : public ::testing::TestWithParam<const char*> {};

TEST_P(HostKiller, EndsOnlyTheExactPathAndPrintsItUnchanged) {
  TempDir tmp;
  testing::SleepCopies copies(tmp.path());
  const fs::path ours_rel = fs::path("Applications") / GetParam() / "Contents/MacOS/zorv-block";
  const fs::path ours = tmp.path() / ours_rel;
  const pid_t host = copies.start(ours_rel);
  const pid_t elsewhere =
      copies.start(fs::path("Other") / GetParam() / "Contents/MacOS/zorv-block");

  std::string sh = "/bin/sh", dash_c = "-c", body = "sleep 120; exit 0", arg = ours.string();
  char* argv[] = {sh.data(), dash_c.data(), body.data(), arg.data(), nullptr};
  pid_t holder = -1;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  ASSERT_EQ(::posix_spawn(&holder, "/bin/sh", nullptr, &attr, argv, environ), 0);
  posix_spawnattr_destroy(&attr);

  const fs::path log = tmp / "uninstall.log";
  const int fd = open_uninstall_log(log);
  ASSERT_GE(fd, 0);
  auto killer = start_host_killer(ours.string(), fd);
  ::close(fd);
  ASSERT_TRUE(killer) << killer.error();
  ASSERT_TRUE(wait_for_text(log, "  done\n")) << read_file(log);
  EXPECT_TRUE(copies.wait_zombie(host));
  EXPECT_TRUE(alive(elsewhere));
  EXPECT_TRUE(alive(holder));
  ::kill(-holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);

  const std::string text = read_file(log);
  const std::regex header(
      "\n\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] native-host killer starting; "
      "pattern='([^\n]*)'\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, header)) << text;
  EXPECT_EQ(m[1].str(), ours.string());
  EXPECT_NE(text.find("  matched pids: " + std::to_string(host) + "\n"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Names, HostKiller,
                         ::testing::Values("Zorv Block.app", "Zorv Block (2).app", "a'b$c`d+.app"),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace zorv::commands::uninstall
