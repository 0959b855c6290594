// The browsers' native-messaging framing: a 32-bit length in the machine's byte order, then that
// many bytes of UTF-8 JSON. The host's one message is {"blocklist":[...],"blocks":[...]}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "native_host/block_evaluator.h"
#include "native_host/host_event.h"
#include "support/result.h"

namespace zorv::native_host {

// Larger incoming frames are skipped unread: the peer's length is only its word.
inline constexpr std::uint32_t kMaxIncomingFrame = 1024 * 1024;
// The browsers drop a host whose message is larger than this.
inline constexpr std::size_t kBrowserMessageLimit = 1024 * 1024;

// Appends one `BlockInfo` as a compact JSON object, its keys in record order.
void write_block_info(std::string& out, const BlockInfo& info);

// The compact host message.
std::string encode_message(const Payload& payload);

struct FittedMessage {
  std::string text;
  std::size_t domains_sent = 0;        // how many entries of "blocklist" went in
  std::size_t blocks_sent = 0;         // the leading part of "blocks" that went in
  bool block_domains_dropped = false;  // every block's "domains" went out empty
  bool block_fields_dropped = false;   // and every block without its name, emoji and colour
};

// What the blocks may keep of a message too large for all of its sites: 4 KiB of the browsers'
// 1 MiB, enough for the block page to name the lists of a few dozen blocks.
constexpr std::size_t block_budget(std::size_t limit) {
  return limit / 256;
}

// The host message, always within `limit` bytes (the empty message fits any limit the browsers
// set). What does not fit gives way in this order: the blocks' "domains"; their name, emoji and
// colour, when that lets the whole "blocklist" in. When even that is too large, the sites come
// first and the blocks keep block_budget: all of them with their fields where that fits it, else
// all of them bare where that fits it, else the leading bare blocks that fit beside the sites
// (which leave the budget free); the sites get the rest, each entry skipped for which no room is
// left.
FittedMessage encode_within(const Payload& payload, std::size_t limit = kBrowserMessageLimit);

// Writes the length and the text, each whole.
Status write_frame(int fd, std::string_view text);

// Reads frames from `fd` until a message, the end of input or a failure.
class FrameReader {
 public:
  using LogFn = std::function<void(std::string_view)>;
  FrameReader(int fd, LogFn log) : fd_(fd), log_(std::move(log)) {}

  // HostEvent::Message for the next frame that is valid UTF-8 (others are dropped);
  // HostEvent::Eof when input ends within a length; HostEvent::Error on any other failure.
  HostEvent next();

 private:
  int fd_;
  LogFn log_;
};

}  // namespace zorv::native_host
