#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>
#include <regex>

#include "lib/entry_mode.h"
#include "native_host/frame.h"
#include "native_host/host.h"
#include "platform/paths.h"
#include "support/frames.h"
#include "support/identity.h"
#include "support/temp_dir.h"

namespace zorv::native_host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::frame;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

struct ArgsCase {
  std::vector<std::string> argv;
  bool host;
  lib::Mode mode;
};
void PrintTo(const ArgsCase& c, std::ostream* os) {
  for (const auto& a : c.argv) *os << a << ' ';
}

class Invocation : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(Invocation, ChoosesTheMode) {
  EXPECT_EQ(is_native_host_invocation(GetParam().argv), GetParam().host);
  EXPECT_EQ(lib::choose_mode(GetParam().argv), GetParam().mode);
}

const std::string kFirefoxId(identity::kFirefoxAddonId);
INSTANTIATE_TEST_SUITE_P(
    Cases, Invocation,
    ::testing::Values(
        ArgsCase{{"zorv-block", "chrome-extension://abcdefghijklmnopabcdefghijklmnop/"},
                 true,
                 lib::Mode::NativeHost},
        ArgsCase{{"zorv-block", "chrome-extension://id/", "--parent-window=0"},
                 true,
                 lib::Mode::NativeHost},
        ArgsCase{{"zorv-block", "/home/u/.mozilla/native-messaging-hosts/x.json", kFirefoxId},
                 true,
                 lib::Mode::NativeHost},
        ArgsCase{
            {"zorv-block", "--autostart", "--parent-window=4242"}, true, lib::Mode::NativeHost},
        ArgsCase{{"zorv-block", "--uninstall", "--native-host"}, true, lib::Mode::NativeHost},
        ArgsCase{{"zorv-block", "--native-host=1"}, false, lib::Mode::Desktop},
        ArgsCase{{"zorv-block", "chrome-extension:/id/"}, false, lib::Mode::Desktop},
        ArgsCase{{"zorv-block", " chrome-extension://id/"}, false, lib::Mode::Desktop},
        ArgsCase{{"zorv-block", "x--parent-window=1"}, false, lib::Mode::Desktop},
        ArgsCase{{"zorv-block", kFirefoxId + "x"}, false, lib::Mode::Desktop},
        ArgsCase{{"--native-host"}, false, lib::Mode::Desktop},
        ArgsCase{{"--uninstall"}, false, lib::Mode::Desktop},
        ArgsCase{{"zorv-block", "--autostart", "--uninstall"}, false, lib::Mode::Uninstall},
        ArgsCase{{"zorv-block", "--Uninstall"}, false, lib::Mode::Desktop},
        // An argument that is not valid UTF-8 matches no form, even when it begins like one.
        ArgsCase{{"zorv-block", "chrome-extension://id/\xFF"}, false, lib::Mode::Desktop},
        ArgsCase{{"zorv-block", "--parent-window=\xC3"}, false, lib::Mode::Desktop},
        ArgsCase{{"zorv-block", "chrome-extension://\xED\xA0\x80/", "--uninstall"},
                 false,
                 lib::Mode::Uninstall},
        ArgsCase{{"zorv-block", "\xFF", "--native-host"}, true, lib::Mode::NativeHost},
        ArgsCase{{"zorv-block"}, false, lib::Mode::Desktop}));

// A home folder and a system root of the test's own.
class HostFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SystemPaths::set_root_for_tests(dir_ / "root");
    ::setenv("HOME", home_.c_str(), 1);
    fs::create_directories(home_);
  }
  fs::path support(const char* folder) const {
    return home_ / "Library" / "Application Support" / folder / "zorv-block-data.json";
  }

  TempDir dir_;
  fs::path home_ = dir_ / "home";
  fs::path shared_ = dir_ / "root/var/lib/zorv-block/zorv-block-data.json";
  fs::path current_ = support("com.rarazivid");
  fs::path older_ = support("com.zorv.block");
};

struct PathCase {
  const char* name;
  bool shared, shared_is_folder, shared_folder_only, current, older;
  const char* expected;  // "shared", "current", "older"
};
void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.name;
}

class DataPath : public HostFolders, public ::testing::WithParamInterface<PathCase> {};

TEST_P(DataPath, TakesTheFirstFileThatExists) {
  const PathCase& c = GetParam();
  if (c.shared) write_file(shared_, "{}");
  if (c.shared_is_folder) fs::create_directories(shared_);
  if (c.shared_folder_only) fs::create_directories(shared_.parent_path());
  if (c.current) write_file(current_, "{}");
  if (c.older) write_file(older_, "{}");
  std::map<std::string, fs::path> paths{
      {"shared", shared_}, {"current", current_}, {"older", older_}};
  EXPECT_EQ(resolve_data_path(), paths.at(c.expected));
  EXPECT_EQ(c.current || fs::exists(current_), c.current) << "nothing may be created";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataPath,
    ::testing::Values(PathCase{"shared_wins", true, false, false, true, true, "shared"},
                      PathCase{"any_entry_counts", false, true, false, true, false, "shared"},
                      PathCase{"shared_folder_alone_does_not", false, false, true, true, false,
                               "current"},
                      PathCase{"current_before_older", false, false, false, true, true, "current"},
                      PathCase{"older_where_it_lies", false, false, false, false, true, "older"},
                      PathCase{"nothing_anywhere", false, false, false, false, false, "current"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFolders, LogLinesGoBesideTheDataFile) {
  write_file(shared_, "{}");
  mode_t old_mask = ::umask(0);
  log_to_file("first");
  ::umask(old_mask);
  log_to_file("second");
  fs::path log_path = shared_.parent_path() / "native-host.log";
  std::string log = read_file(log_path);
  EXPECT_TRUE(std::regex_match(log, std::regex(R"(\[\d+\] first\n\[\d+\] second\n)"))) << log;
  EXPECT_EQ(fs::status(log_path).permissions(), fs::perms(0666))
      << "every user's host appends to the shared log";
}

TEST_F(HostFolders, LogNeverCreatesTheFolder) {
  log_to_file("nowhere");
  EXPECT_FALSE(fs::exists(current_.parent_path()));
}

TEST_F(HostFolders, LogStartsAfreshPastTheCap) {
  fs::path log = current_.parent_path() / "native-host.log";
  write_file(log, std::string(39'990, 'x'));
  log_to_file("this line would pass the cap");
  EXPECT_TRUE(
      std::regex_match(read_file(log), std::regex(R"(\[\d+\] this line would pass the cap\n)")));
}

TEST_F(HostFolders, LogDoesNotFollowAPlantedLink) {
  fs::create_directories(current_.parent_path());
  write_file(dir_ / "victim", "keep");
  fs::create_symlink(dir_ / "victim", current_.parent_path() / "native-host.log");
  log_to_file("forged");
  EXPECT_EQ(read_file(dir_ / "victim"), "keep");
}

struct LoggableCase {
  const char* name;
  std::string in;
  std::string out;
};
void PrintTo(const LoggableCase& c, std::ostream* os) {
  *os << c.name;
}

class Loggable : public ::testing::TestWithParam<LoggableCase> {};

TEST_P(Loggable, CannotBreakOrFloodTheLog) {
  EXPECT_EQ(loggable(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Loggable,
    ::testing::Values(LoggableCase{"plain", R"(recv: {"type":"ping","é":1})",
                                   R"(recv: {"type":"ping","é":1})"},
                      LoggableCase{"forged_line", "recv: x\n[1700000000] stdin EOF; exiting\r",
                                   "recv: x\\n[1700000000] stdin EOF; exiting\\r"},
                      LoggableCase{"other_controls", std::string("a\0b\x1b\x7f\tc\xc2\x85", 9),
                                   "a\\u{0}b\\u{1b}\\u{7f}\\tc\\u{85}"},
                      LoggableCase{"long", std::string(5000, 'z'),
                                   std::string(1024, 'z') + "... (5000 bytes in all)"},
                      LoggableCase{"cut_between_characters", std::string(1023, 'z') + "éé",
                                   std::string(1023, 'z') + "... (1027 bytes in all)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LargeListCase {
  const char* name;
  int lists;
  bool whole_blocklist;  // every domain still reaches the browser
};
void PrintTo(const LargeListCase& c, std::ostream* os) {
  *os << c.name;
}

class LargeLists : public HostFolders, public ::testing::WithParamInterface<LargeListCase> {};

// 30,000 domains of 21 characters: too large with the domains written twice, small enough once.
TEST_P(LargeLists, NeverGoOverTheBrowsersLimit) {
  const LargeListCase& c = GetParam();
  write_file(current_, "{}");
  Payload payload;
  for (int list = 0; list < c.lists; ++list) {
    BlockInfo block{"list-" + std::to_string(list),
                    "Big",
                    std::nullopt,
                    std::nullopt,
                    {},
                    "activeBlock",
                    2000,
                    1000};
    for (int i = 0; i < 30'000; ++i)
      block.domains.push_back(fmt::format("s{}{:05}-x.example.com", list, i));
    payload.blocklist.insert(payload.blocklist.end(), block.domains.begin(), block.domains.end());
    payload.blocks.push_back(std::move(block));
  }
  ASSERT_GT(encode_message(payload).size(), kBrowserMessageLimit);
  int fd = ::open((dir_ / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_TRUE(send_payload(fd, payload));
  ::close(fd);

  std::string out = read_file(dir_ / "out");
  ASSERT_GE(out.size(), 4u);
  std::uint32_t length = testing::read_length(out);
  ASSERT_EQ(out.size(), 4u + length) << "one frame";
  EXPECT_LE(length, kBrowserMessageLimit);
  auto message = nlohmann::ordered_json::parse(out.substr(4));
  const auto& sent = message["blocklist"];
  ASSERT_EQ(message["blocks"].size(), payload.blocks.size());
  for (const auto& block : message["blocks"])
    EXPECT_EQ(block["domains"], nlohmann::ordered_json::array());
  EXPECT_EQ(message["blocks"][0]["blocklistId"], "list-0");
  std::size_t total = payload.blocklist.size();
  if (c.whole_blocklist) {
    EXPECT_EQ(sent.get<std::vector<std::string>>(), payload.blocklist);
  } else {
    ASSERT_LT(sent.size(), total);
    std::vector<std::string> leading(payload.blocklist.begin(),
                                     payload.blocklist.begin() + sent.size());
    EXPECT_EQ(sent.get<std::vector<std::string>>(), leading);
    std::string next = ",\"" + payload.blocklist[sent.size()] + "\"";
    EXPECT_GT(length + next.size(), kBrowserMessageLimit) << "the longest leading part that fits";
  }
  std::string log = read_file(current_.parent_path() / "native-host.log");
  if (!c.whole_blocklist) {
    EXPECT_NE(
        log.find(fmt::format(
            "] WARN: message over the browsers' limit of 1048576 bytes: sent {} of {} domains",
            sent.size(), total)),
        std::string::npos)
        << log;
  }
  EXPECT_NE(
      log.find(fmt::format("] sent blocklist ({} domains, {} blocks)\n", sent.size(), c.lists)),
      std::string::npos)
      << log;
}

BlockInfo named_block(std::string id, std::string name) {
  return BlockInfo{std::move(id), std::move(name), "x", "#fff", {"a.example"}, "schedule", 2, 1};
}

struct FitCase {
  const char* name;
  Payload payload;
  std::string expected;
};
void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.name;
}

class OversizedFields : public ::testing::TestWithParam<FitCase> {};

// The host always sends: the blocks' own fields give way before the blocklist does.
TEST_P(OversizedFields, GiveWayBeforeTheBlocklist) {
  const FittedMessage fitted = encode_within(GetParam().payload, 200);
  EXPECT_EQ(fitted.text, GetParam().expected);
  EXPECT_LE(fitted.text.size(), 200u);
}

const std::string kLong(1'100'000, 'n');
INSTANTIATE_TEST_SUITE_P(
    Cases, OversizedFields,
    ::testing::Values(
        FitCase{"whole_message_fits",
                {{"a.example"}, {named_block("w", "Work")}},
                R"({"blocklist":["a.example"],"blocks":[{"blocklistId":"w","name":"Work",)"
                R"("emoji":"x","color":"#fff","domains":["a.example"],"source":"schedule",)"
                R"("endsAt":2,"startedAt":1}]})"},
        FitCase{"block_domains_first",
                {{"a.example", "b.example"}, {named_block("w", std::string(30, 'w'))}},
                R"({"blocklist":["a.example","b.example"],"blocks":[{"blocklistId":"w","name":")" +
                    std::string(30, 'w') +
                    R"(","emoji":"x","color":"#fff","domains":[],"source":"schedule",)"
                    R"("endsAt":2,"startedAt":1}]})"},
        FitCase{"then_name_emoji_and_colour",
                {{"a.example", "b.example"}, {named_block("w", kLong)}},
                R"({"blocklist":["a.example","b.example"],"blocks":[{"blocklistId":"w",)"
                R"("domains":[],"source":"schedule","endsAt":2,"startedAt":1}]})"},
        FitCase{"then_the_last_blocks",
                {{"a.example"},
                 {named_block(std::string(60, '1'), "A"), named_block(std::string(60, '2'), "B")}},
                R"({"blocklist":["a.example"],"blocks":[{"blocklistId":")" + std::string(60, '1') +
                    R"(","domains":[],"source":"schedule","endsAt":2,"startedAt":1}]})"},
        FitCase{"blocklist_last",
                {{"a.example"}, {named_block(kLong, "A")}},
                R"({"blocklist":["a.example"],"blocks":[]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Fit, AnEntryThatDoesNotFitIsSkippedAndTheRestGoOn) {
  Payload payload;
  payload.blocklist = {"0" + std::string(1'100'000, 'a'), "a.example", "b.example"};
  const FittedMessage fitted = encode_within(payload);
  EXPECT_EQ(fitted.text, R"({"blocklist":["a.example","b.example"],"blocks":[]})");
  EXPECT_EQ(fitted.domains_sent, 2u);
}

struct CutCase {
  const char* name;
  std::size_t blocks;
  std::size_t name_size;  // of every block's list name
  std::size_t sites;
  bool names_kept;
  bool all_blocks;
};
void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.name;
}

Payload cut_payload(const CutCase& c) {
  Payload payload;
  for (std::size_t i = 0; i < c.sites; ++i)
    payload.blocklist.push_back(fmt::format("site-{:06}-of-a-long-list.example", i));
  for (std::size_t i = 0; i < c.blocks; ++i) {
    BlockInfo block{fmt::format("list-{:05}", i),
                    std::string(c.name_size, 'n'),
                    "\U0001f6ab",
                    "#BCD9B6",
                    {},
                    "activeBlock",
                    1'800'000'000'000,
                    1'700'000'000'000};
    // Each block holds its share of the sites, in turn.
    for (std::size_t s = i; s < c.sites; s += c.blocks)
      block.domains.push_back(payload.blocklist[s]);
    payload.blocks.push_back(std::move(block));
  }
  return payload;
}

class CutLists : public ::testing::TestWithParam<CutCase> {};

// When not every site fits even beside bare blocks, the blocks keep a few KiB and the sites get
// the rest, however many blocks run and however long their names are.
TEST_P(CutLists, SitesGetAllButTheBlocksBudget) {
  const Payload payload = cut_payload(GetParam());
  const FittedMessage fitted = encode_within(payload);
  ASSERT_LE(fitted.text.size(), kBrowserMessageLimit);
  const auto message = nlohmann::ordered_json::parse(fitted.text);
  const auto sent = message["blocklist"].get<std::vector<std::string>>();
  ASSERT_EQ(sent.size(), fitted.domains_sent);
  ASSERT_LT(sent.size(), payload.blocklist.size());
  EXPECT_EQ(sent, std::vector<std::string>(payload.blocklist.begin(),
                                           payload.blocklist.begin() + sent.size()));
  // Nearly all of the message is sites: the blocks keep at most their budget and what is too
  // small for one more site or bare block.
  const std::size_t budget = block_budget(kBrowserMessageLimit);
  EXPECT_LE(message["blocks"].dump().size(), budget + 128);
  EXPECT_GT(message["blocklist"].dump().size(), kBrowserMessageLimit - budget - 64);
  EXPECT_GT(fitted.text.size(), kBrowserMessageLimit - 128);

  ASSERT_EQ(message["blocks"].size(), fitted.blocks_sent);
  EXPECT_GT(fitted.blocks_sent, 0u);
  EXPECT_EQ(fitted.blocks_sent == payload.blocks.size(), GetParam().all_blocks);
  for (std::size_t i = 0; i < fitted.blocks_sent; ++i) {
    const auto& block = message["blocks"][i];
    EXPECT_EQ(block["blocklistId"], payload.blocks[i].blocklistId);
    EXPECT_EQ(block["domains"], nlohmann::ordered_json::array());
    EXPECT_EQ(block.contains("name"), GetParam().names_kept) << block.dump();
    EXPECT_EQ(block["endsAt"], 1'800'000'000'000);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutLists,
    ::testing::Values(CutCase{"ten_thousand_running_blocks", 10'000, 5, 30'001, false, false},
                      CutCase{"a_list_name_of_a_megabyte", 1, 1'000'000, 60'000, false, true},
                      CutCase{"two_lists_with_normal_names", 2, 4, 60'000, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFolders, BlocksThatAloneGoOverTheLimitAreSentBare) {
  write_file(current_, "{}");
  Payload payload;
  for (int i = 0; i < 5'000; ++i)
    payload.blocks.push_back(named_block(std::to_string(i), std::string(200, 'n')));
  payload.blocklist = {"a.example"};
  int fd = ::open((dir_ / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_TRUE(send_payload(fd, payload));
  ::close(fd);
  const std::string out = read_file(dir_ / "out");
  ASSERT_GE(out.size(), 4u);
  ASSERT_EQ(out.size(), 4u + testing::read_length(out));
  const auto message = nlohmann::ordered_json::parse(out.substr(4));
  EXPECT_EQ(message["blocklist"], nlohmann::ordered_json::parse(R"(["a.example"])"));
  ASSERT_EQ(message["blocks"].size(), 5'000u);
  EXPECT_EQ(message["blocks"][4'999].dump(),
            R"({"blocklistId":"4999","domains":[],"source":"schedule","endsAt":2,"startedAt":1})");
  const std::string log = read_file(current_.parent_path() / "native-host.log");
  EXPECT_NE(log.find("] WARN: message over the browsers' limit of 1048576 bytes: sent 1 of 1 "
                     "domains, blocks sent without their domains, names, emoji and colours\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("] sent blocklist (1 domains, 5000 blocks)\n"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeLists,
                         ::testing::Values(LargeListCase{"one_list_of_30000", 1, true},
                                           LargeListCase{"two_lists_of_30000", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Channel, ClosesOnlyWhenEverySenderIsGoneAndItIsEmpty) {
  auto [tx, rx] = make_event_channel();
  {
    EventSender copy = tx;
    copy.send({HostEvent::Eof{}});
    EventSender moved = std::move(tx);
    moved.send({HostEvent::Error{"e"}});
  }
  auto first = rx.recv();
  ASSERT_TRUE(first && std::holds_alternative<HostEvent::Eof>(first->value));
  auto second = rx.recv();
  ASSERT_TRUE(second && std::holds_alternative<HostEvent::Error>(second->value));
  EXPECT_FALSE(rx.recv());
}

TEST(Channel, ReceiverGoneFailsSendsAndWakesSleepers) {
  auto channel = std::make_unique<std::pair<EventSender, EventReceiver>>(make_event_channel());
  EventSender tx = channel->first;
  auto sleeper = std::async(std::launch::async, [tx]() mutable { return tx.sleep_for(1h); });
  EXPECT_TRUE(tx.send({HostEvent::Refresh{}}));
  channel.reset();
  ASSERT_EQ(sleeper.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(sleeper.get());
  EXPECT_FALSE(tx.send({HostEvent::Refresh{}}));
}

// The whole host loop in this process, on pipes, with short intervals.
class HostLoop : public HostFolders {
 protected:
  void SetUp() override {
    HostFolders::SetUp();
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(::pipe2(in_, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out_, O_CLOEXEC), 0);
  }
  void TearDown() override {
    for (int fd : {in_[0], in_[1], out_[0], out_[1]})
      if (fd >= 0) ::close(fd);
  }

  void start(std::chrono::milliseconds watch, std::chrono::milliseconds poll) {
    HostOptions options;
    options.watch_interval = watch;
    options.poll_interval = poll;
    options.input_fd = in_[0];
    options.output_fd = out_[1];
    status_ = std::async(std::launch::async, [options] {
      std::vector<std::string> argv{"zorv-block", "chrome-extension://id/"};
      return serve(argv, options);
    });
  }

  std::optional<std::string> next_message(std::chrono::milliseconds timeout = 5s) {
    auto header = read_exactly(4, timeout);
    if (!header) return std::nullopt;
    return read_exactly(testing::read_length(*header), timeout);
  }

  std::optional<std::string> read_exactly(std::size_t n, std::chrono::milliseconds timeout) {
    std::string got;
    while (got.size() < n) {
      pollfd p{out_[0], POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
      char buffer[4096];
      ssize_t r = ::read(out_[0], buffer, std::min(sizeof buffer, n - got.size()));
      if (r <= 0) return std::nullopt;
      got.append(buffer, static_cast<std::size_t>(r));
    }
    return got;
  }

  void send(const std::string& bytes) {
    ASSERT_EQ(::write(in_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_input() {
    ::close(in_[1]);
    in_[1] = -1;
  }
  int finish() {
    EXPECT_EQ(status_.wait_for(10s), std::future_status::ready);
    return status_.get();
  }
  std::string host_log() const { return read_file(current_.parent_path() / "native-host.log"); }

  static std::string blocking(const std::string& site) {
    return R"({"blocklists":[{"id":"w","name":"W","websites":[")" + site +
           R"("]}],"activeBlocks":[{"id":"a","blocklistId":"w","startTime":0,"endTime":99999999999999}],"settings":{}})";
  }
  static std::string blocked_message(const std::string& site) {
    return R"({"blocklist":[")" + site +
           R"("],"blocks":[{"blocklistId":"w","name":"W","domains":[")" + site +
           R"("],"source":"activeBlock","endsAt":99999999999999,"startedAt":0}]})";
  }

  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  std::future<int> status_;
  const std::string kEmpty = R"({"blocklist":[],"blocks":[]})";
};

TEST_F(HostLoop, SendsAtOnceAndAgainAtEveryPoll) {
  write_file(current_, blocking("a.example"));
  start(1h, 50ms);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(next_message(), blocked_message("a.example")) << i;
  close_input();
  EXPECT_EQ(finish(), 0);
  std::string log = host_log();
  EXPECT_NE(log.find(R"(] spawned pid=)" + std::to_string(::getpid()) + R"( exe=Some(")"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(R"(argv=["zorv-block", "chrome-extension://id/"])"), std::string::npos) << log;
  EXPECT_NE(log.find("] sent blocklist (1 domains, 1 blocks)\n"), std::string::npos);
  EXPECT_NE(log.find("] refresh signal; deriving payload\n"), std::string::npos);
  EXPECT_TRUE(log.ends_with("] stdin EOF; exiting\n")) << log;
}

TEST_F(HostLoop, EveryChangeOfTheWatchedFileSendsOneMessage) {
  start(20ms, 1h);
  EXPECT_EQ(next_message(), kEmpty);
  write_file(current_, blocking("a.example"));
  EXPECT_EQ(next_message(), blocked_message("a.example"));
  // Touched only: the same content once more.
  timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, current_.c_str(), times, 0), 0);
  EXPECT_EQ(next_message(), blocked_message("a.example"));
  times[1].tv_nsec = 6;  // the nanoseconds alone count too
  ASSERT_EQ(::utimensat(AT_FDCWD, current_.c_str(), times, 0), 0);
  EXPECT_EQ(next_message(), blocked_message("a.example"));
  write_file(current_, "{\"blocklists\": [");  // caught half-written
  EXPECT_EQ(next_message(), kEmpty);
  EXPECT_NE(host_log().find("] WARN: cannot parse "), std::string::npos) << host_log();
  write_file(current_, blocking("b.example"));
  EXPECT_EQ(next_message(), blocked_message("b.example"));
  fs::remove(current_);
  EXPECT_EQ(next_message(), kEmpty);
  EXPECT_FALSE(next_message(200ms)) << "no change, no message";
  close_input();
  EXPECT_EQ(finish(), 0);
}

TEST_F(HostLoop, IncomingMessagesAreLoggedAndNeverAnswered) {
  write_file(current_, "{}");
  start(1h, 1h);
  EXPECT_EQ(next_message(), kEmpty);
  send(frame("") + frame("\xff\xfe\xfd") + frame(R"({"type":"hello"})") + frame("two\nlines"));
  close_input();
  EXPECT_EQ(finish(), 0);
  EXPECT_FALSE(next_message(100ms));
  std::string log = host_log();
  std::string expected_tail = "] recv: \n";
  auto at = log.find(expected_tail);
  ASSERT_NE(at, std::string::npos) << log;
  std::string rest = log.substr(at);
  EXPECT_TRUE(std::regex_match(
      rest, std::regex(R"(\] recv: \n\[\d+\] recv: \{"type":"hello"\}\n)"
                       R"(\[\d+\] recv: two\\nlines\n\[\d+\] stdin EOF; exiting\n)")))
      << rest;
}

struct EndCase {
  const char* name;
  std::string input;
  int status;
  const char* last_line;
};
void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class HostEnds : public HostLoop, public ::testing::WithParamInterface<EndCase> {};

TEST_P(HostEnds, WithTheirStatusAndLine) {
  write_file(current_, "{}");
  start(1h, 1h);
  EXPECT_EQ(next_message(), kEmpty);
  send(GetParam().input);
  close_input();
  EXPECT_EQ(finish(), GetParam().status);
  EXPECT_TRUE(host_log().ends_with(std::string("] ") + GetParam().last_line + "\n")) << host_log();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostEnds,
    ::testing::Values(EndCase{"closed_at_once", "", 0, "stdin EOF; exiting"},
                      EndCase{"inside_a_length", std::string("\x10\0", 2), 0, "stdin EOF; exiting"},
                      EndCase{"inside_a_body", testing::length_prefix(10) + "abc", 1,
                              "stdin read error: payload: unexpected end of input; exiting"},
                      EndCase{"huge_length_then_end", testing::length_prefix(0xfffffff0u), 1,
                              "stdin read error: payload: unexpected end of input; exiting"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostLoop, ReaderGoneEndsTheHostAtTheNextMessageWithoutALine) {
  write_file(current_, "{}");
  start(1h, 30ms);
  EXPECT_EQ(next_message(), kEmpty);
  ::close(out_[0]);
  out_[0] = -1;
  EXPECT_EQ(finish(), 0);
  std::string log = host_log();
  EXPECT_TRUE(log.ends_with("] refresh signal; deriving payload\n")) << log;
}

}  // namespace
}  // namespace zorv::native_host
