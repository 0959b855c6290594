#include "support/fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "support/held_write.h"
#include "support/temp_dir.h"

namespace zorv::files {
namespace {

using zorv::testing::read_file;
using zorv::testing::TempDir;
using zorv::testing::write_file;
namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

mode_t mode_of(const stdfs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

size_t entries_in(const stdfs::path& dir) {
  return static_cast<size_t>(
      std::distance(stdfs::directory_iterator(dir), stdfs::directory_iterator()));
}

class FilesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    set_write_interrupt_for_tests(nullptr);
    set_sweep_lock_for_tests(nullptr);
  }
  TempDir tmp;
};

TEST_F(FilesTest, WriteReplacesWholeAndLeavesNoTemporaryFile) {
  const auto target = tmp / "data.json";
  ASSERT_TRUE(write_file_atomic(target, "first"));
  ASSERT_TRUE(write_file_atomic(target, "second, longer"));
  EXPECT_EQ(read_file(target), "second, longer");
  EXPECT_EQ(entries_in(tmp.path()), 1u);
  auto read = files::read_file(target);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, "second, longer");
}

TEST_F(FilesTest, ModesAreSetOnTheNewFile) {
  const auto target = tmp / "f";
  ASSERT_TRUE(write_file_atomic(target, "x", {.mode = 0600}));
  EXPECT_EQ(mode_of(target), 0600u);
  ASSERT_TRUE(write_file_atomic(target, "x", {.mode = 0666}));
  EXPECT_EQ(mode_of(target), 0666u);  // exact, not narrowed by the umask

  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(write_file_atomic(target, "y", {.mode = 0600, .keep_existing_mode = true}));
  EXPECT_EQ(mode_of(target), 0640u);

  const auto fresh = tmp / "fresh";
  ASSERT_TRUE(write_file_atomic(fresh, "z", {.mode = 0600, .keep_existing_mode = true}));
  EXPECT_EQ(mode_of(fresh), 0600u);
}

TEST_F(FilesTest, PlantedLinkIsReplacedNotWrittenThrough) {
  const auto victim = tmp / "victim";
  write_file(victim, "precious");
  ::chmod(victim.c_str(), 0600);
  const auto target = tmp / "data.json";
  stdfs::create_symlink(victim, target);

  auto refused = files::read_file(target);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), os_error_text(ELOOP));
  auto followed = files::read_file(target, Links::Follow);
  ASSERT_TRUE(followed);
  EXPECT_EQ(*followed, "precious");

  // keep_existing_mode must not take the mode of what the link points to either
  ASSERT_TRUE(write_file_atomic(target, "new", {.mode = std::nullopt, .keep_existing_mode = true}));
  EXPECT_FALSE(stdfs::is_symlink(target));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_EQ(mode_of(victim), 0600u);
}

// Another program's fixed temporary name: what was planted there is replaced, never written into.
TEST_F(FilesTest, WhatStandsAtAFixedTemporaryNameIsNeverWrittenThrough) {
  struct Planted {
    const char* label;
    void (*plant)(const stdfs::path& other, const stdfs::path& temp);
  };
  const Planted cases[] = {
      {"hard link",
       [](const stdfs::path& o, const stdfs::path& t) { stdfs::create_hard_link(o, t); }},
      {"symbolic link",
       [](const stdfs::path& o, const stdfs::path& t) { stdfs::create_symlink(o, t); }},
      {"dangling link",
       [](const stdfs::path& o, const stdfs::path& t) {
         stdfs::create_symlink(o.string() + ".none", t);
       }},
      {"fifo",
       [](const stdfs::path&, const stdfs::path& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const auto other = dir / "other";
    write_file(other, "precious");
    const auto target = dir / "Preferences";
    write_file(target, "old");
    const auto temp = dir / "Preferences.fixed.tmp";
    c.plant(other, temp);

    WriteOptions options;
    options.temp_path = temp;
    ASSERT_TRUE(write_file_atomic(target, "new", options));
    EXPECT_EQ(read_file(target), "new");
    EXPECT_FALSE(stdfs::is_symlink(target));
    EXPECT_EQ(read_file(other), "precious");
    EXPECT_EQ(stdfs::hard_link_count(other), 1u);
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(temp)));
  }
}

TEST_F(FilesTest, ReadTellsMissingFromUnreadable) {
  auto missing = read_file_if_exists(tmp / "none");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
  auto strict = files::read_file(tmp / "none");
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error(), os_error_text(ENOENT));

  stdfs::create_directory(tmp / "dir");
  auto dir = read_file_if_exists(tmp / "dir");
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error(), os_error_text(EISDIR));

  // A FIFO would block an ordinary open for good; it is refused at once instead.
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  auto fifo = std::async(std::launch::async, [&] { return read_file_if_exists(tmp / "fifo"); });
  ASSERT_EQ(fifo.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(fifo.get());
}

TEST_F(FilesTest, WriteFailingMidwayLeavesTheOldFileByteForByte) {
  const auto target = tmp / "data.json";
  const std::string old_bytes = "{\n  \"old\": true\n}";
  ASSERT_TRUE(write_file_atomic(target, old_bytes, {.mode = 0600}));

  stdfs::path interrupted;
  set_write_interrupt_for_tests([&](const stdfs::path& p) -> Status {
    interrupted = p;
    return make_error("No space left on device");
  });
  auto s = write_file_atomic(target, std::string(100000, 'n'), {.mode = 0666});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "No space left on device");
  EXPECT_EQ(interrupted, target);
  EXPECT_EQ(read_file(target), old_bytes);
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(entries_in(tmp.path()), 1u);
}

TEST_F(FilesTest, FailedRenameRemovesTheTemporaryFile) {
  stdfs::create_directory(tmp / "occupied");
  write_file(tmp / "occupied" / "inside", "x");
  auto s = write_file_atomic(tmp / "occupied", "bytes");
  EXPECT_FALSE(s);
  EXPECT_TRUE(stdfs::is_directory(tmp / "occupied"));
  EXPECT_EQ(entries_in(tmp.path()), 1u);

  EXPECT_FALSE(write_file_atomic(tmp / "no" / "such" / "dir", "bytes"));
}

TEST_F(FilesTest, ConcurrentWritersNeverCollideOnTheTemporaryName) {
  const auto target = tmp / "data.json";
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        if (!write_file_atomic(target, std::string(1000, static_cast<char>('a' + t)))) ++failures;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string last = read_file(target);
  EXPECT_EQ(last, std::string(1000, last[0]));
  EXPECT_EQ(entries_in(tmp.path()), 1u);
}

TEST_F(FilesTest, LeftoversOfCrashedWritesGoAndNothingElseDoes) {
  const auto target = tmp / "data.json";
  ASSERT_TRUE(write_file_atomic(target, "kept"));
  // A writer killed mid-save leaves its temporary file, whatever its name turns out to be.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    set_write_interrupt_for_tests([](const stdfs::path&) -> Status { ::_exit(0); });
    (void)write_file_atomic(target, std::string(1000, 'x'));
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(entries_in(tmp.path()), 2u);
  write_file(tmp / ".data.json.17.tmp", "old leftover");
  // What a crash left is older than any save still at work.
  for (const auto& entry : stdfs::directory_iterator(tmp.path()))
    stdfs::last_write_time(entry.path(), stdfs::file_time_type::clock::now() - 2min);

  // Not of our naming, not regular, or a link to a file elsewhere: they stay, and so does what a
  // link names.
  write_file(tmp / "victim", "victim");
  stdfs::create_symlink(tmp / "victim", tmp / ".data.json.18.tmp");
  stdfs::create_directory(tmp / ".data.json.19.tmp");
  const std::vector<std::string> kept_names = {".data.json.tmp",   ".data.json.1a.tmp",
                                               ".data.json..tmp",  ".other.json.20.tmp",
                                               "data.json.21.tmp", ".data.json.22.tmp.x"};
  for (const auto& name : kept_names) write_file(tmp / name, "other");

  EXPECT_EQ(remove_atomic_write_leftovers(target), 2u);
  EXPECT_EQ(read_file(target), "kept");
  EXPECT_EQ(read_file(tmp / "victim"), "victim");
  EXPECT_TRUE(stdfs::is_symlink(tmp / ".data.json.18.tmp"));
  EXPECT_TRUE(stdfs::is_directory(tmp / ".data.json.19.tmp"));
  for (const auto& name : kept_names) EXPECT_TRUE(stdfs::exists(tmp / name)) << name;
  EXPECT_EQ(entries_in(tmp.path()), 4u + kept_names.size());
  EXPECT_EQ(remove_atomic_write_leftovers(tmp / "missing" / "data.json"), 0u);
}

TEST_F(FilesTest, TheSweepLeavesWritesThatMayStillBeAtWork) {
  const auto target = tmp / "data.json";
  ASSERT_TRUE(write_file_atomic(target, "old"));
  const std::string saved(1000, 'n');
  testing::HeldWrite held(target, saved);
  ASSERT_FALSE(held.temp().empty());
  const auto long_ago = stdfs::file_time_type::clock::now() - 1h;
  // However old it looks, the file of a writer that is still at work is locked.
  stdfs::last_write_time(held.temp(), long_ago);
  write_file(tmp / ".data.json.5.tmp", "crashed long ago");
  stdfs::last_write_time(tmp / ".data.json.5.tmp", long_ago);
  // Fresh and unlocked: a writer that has created its file and not yet taken the lock.
  write_file(tmp / ".data.json.6.tmp", "just begun");

  EXPECT_EQ(remove_atomic_write_leftovers(target), 1u);
  EXPECT_FALSE(stdfs::exists(tmp / ".data.json.5.tmp"));
  EXPECT_TRUE(stdfs::exists(tmp / ".data.json.6.tmp"));
  EXPECT_TRUE(stdfs::exists(held.temp()));
  EXPECT_TRUE(held.finish());
  EXPECT_EQ(read_file(target), saved);
}

// On NFS flock is a byte-range lock: an exclusive one on a file open only for reading fails with
// EBADF. The sweep still removes what crashed and still spares what a writer holds.
TEST_F(FilesTest, TheSweepWorksWhereLocksNeedAFileOpenForWriting) {
  set_sweep_lock_for_tests([](int fd, int operation) {
    if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY && (operation & LOCK_EX)) {
      errno = EBADF;
      return -1;
    }
    return ::flock(fd, operation);
  });
  const auto target = tmp / "data.json";
  ASSERT_TRUE(write_file_atomic(target, "old"));
  testing::HeldWrite held(target, std::string(1000, 'n'));
  ASSERT_FALSE(held.temp().empty());
  const auto long_ago = stdfs::file_time_type::clock::now() - 1h;
  stdfs::last_write_time(held.temp(), long_ago);
  write_file(tmp / ".data.json.5.tmp", "crashed long ago");
  stdfs::last_write_time(tmp / ".data.json.5.tmp", long_ago);

  EXPECT_EQ(remove_atomic_write_leftovers(target), 1u);
  EXPECT_FALSE(stdfs::exists(tmp / ".data.json.5.tmp"));
  EXPECT_TRUE(stdfs::exists(held.temp()));
  EXPECT_TRUE(held.finish());
}

TEST_F(FilesTest, ABoundedReadRefusesWhatIsLargerThanTheBound) {
  const auto target = tmp / "list.txt";
  write_file(target, "0123456789");
  struct Case {
    std::size_t bound;
    bool read;
  };
  for (const auto& c : {Case{10, true}, Case{9, false}, Case{0, false}}) {
    int errnum = -1;
    auto r = read_file_at_most(target, c.bound, Links::Refuse, &errnum);
    EXPECT_EQ(r.ok(), c.read) << c.bound;
    EXPECT_EQ(errnum, c.read ? 0 : EFBIG) << c.bound;
  }
  // What a status gives no size for is bounded as it is read.
  int errnum = -1;
  EXPECT_FALSE(read_file_at_most("/proc/self/status", 8, Links::Follow, &errnum));
  EXPECT_EQ(errnum, EFBIG);
  EXPECT_TRUE(read_file_at_most("/proc/self/status", 1 << 20, Links::Follow));
}

TEST_F(FilesTest, ModificationTimeCarriesNanoseconds) {
  const auto target = tmp / "f";
  write_file(target, "x");
  timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
  auto t = modification_time(target);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, (FileTime{1700000000, 123456789}));
  EXPECT_FALSE(modification_time(tmp / "none"));
}

}  // namespace
}  // namespace zorv::files
