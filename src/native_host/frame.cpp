#include "native_host/frame.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/fs.h"
#include "support/json_writer.h"
#include "support/text.h"

namespace zorv::native_host {
namespace {

constexpr std::size_t kSkipChunk = 64 * 1024;

struct ReadOutcome {
  std::size_t got = 0;
  int error = 0;  // errno of a failed read; 0 at the end of input or when all bytes came
};

ReadOutcome read_exact(int fd, char* into, std::size_t want) {
  ReadOutcome r;
  while (r.got < want) {
    ssize_t n = ::read(fd, into + r.got, want - r.got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.error = errno;
      return r;
    }
    if (n == 0) return r;
    r.got += static_cast<std::size_t>(n);
  }
  return r;
}

std::string payload_error(const ReadOutcome& r) {
  return "payload: " +
         (r.error ? std::string(std::strerror(r.error)) : std::string("unexpected end of input"));
}

void write_optional_string(std::string& out, const char* key,
                           const std::optional<std::string>& value) {
  if (!value) return;
  out += ",\"";
  out += key;
  out += "\":";
  json::append_quoted(out, *value);
}

void write_optional_number(std::string& out, const char* key,
                           const std::optional<std::uint64_t>& value) {
  if (!value) return;
  fmt::format_to(std::back_inserter(out), ",\"{}\":{}", key, *value);
}

void write_string_array(std::string& out, const std::vector<std::string>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    json::append_quoted(out, items[i]);
  }
  out += ']';
}

}  // namespace

void write_block_info(std::string& out, const BlockInfo& info) {
  out += "{\"blocklistId\":";
  json::append_quoted(out, info.blocklistId);
  write_optional_string(out, "name", info.name);
  write_optional_string(out, "emoji", info.emoji);
  write_optional_string(out, "color", info.color);
  out += ",\"domains\":";
  write_string_array(out, info.domains);
  out += ",\"source\":";
  json::append_quoted(out, info.source);
  write_optional_number(out, "endsAt", info.endsAt);
  write_optional_number(out, "startedAt", info.startedAt);
  out += '}';
}

std::string encode_message(const Payload& payload) {
  std::string out;
  out.reserve(128);
  out += "{\"blocklist\":";
  write_string_array(out, payload.blocklist);
  out += ",\"blocks\":[";
  for (std::size_t i = 0; i < payload.blocks.size(); ++i) {
    if (i) out += ',';
    write_block_info(out, payload.blocks[i]);
  }
  out += "]}";
  return out;
}

FittedMessage encode_within(const Payload& payload, std::size_t limit) {
  FittedMessage fitted{encode_message(payload), payload.blocklist.size(), payload.blocks.size()};
  if (fitted.text.size() <= limit) return fitted;
  // The "blocklist" alone still names every blocked domain; the blocks' own fields only tell the
  // block page about them, so they give way first.
  Payload slim;
  slim.blocks.reserve(payload.blocks.size());
  for (const BlockInfo& block : payload.blocks)
    slim.blocks.push_back(BlockInfo{block.blocklistId,
                                    block.name,
                                    block.emoji,
                                    block.color,
                                    {},
                                    block.source,
                                    block.endsAt,
                                    block.startedAt});
  Payload bare = slim;
  for (BlockInfo& block : bare.blocks) block.name = block.emoji = block.color = std::nullopt;
  std::string quoted;
  std::size_t list_size = 0;
  for (const std::string& domain : payload.blocklist) {
    quoted.clear();
    json::append_quoted(quoted, domain);
    list_size += quoted.size() + (list_size ? 1 : 0);
  }
  const std::size_t bare_size = encode_message(bare).size();
  fitted.block_domains_dropped = true;
  if (encode_message(slim).size() + list_size <= limit) {
    slim.blocklist = payload.blocklist;
    fitted.text = encode_message(slim);
    return fitted;
  }
  fitted.block_fields_dropped = true;
  if (bare_size + list_size <= limit) {
    bare.blocklist = payload.blocklist;
    fitted.text = encode_message(bare);
    return fitted;
  }

  // Not every site fits beside the bare blocks. Blocks block nothing themselves, so the sites get
  // all the room but a budget: the blocks with their fields where all of them fit it, else bare
  // where all of them fit it, else the budget whole, for as many bare blocks as fit.
  const std::size_t envelope = encode_message(Payload{}).size();
  const std::size_t room = limit < envelope ? 0 : limit - envelope;
  const std::size_t budget = std::min(block_budget(limit), room);
  const std::size_t slim_share = encode_message(slim).size() - envelope;
  const std::size_t bare_share = bare_size - envelope;
  Payload cut;
  std::size_t share = budget;
  bool blocks_after_sites = false;
  if (slim_share <= budget) {
    share = slim_share;
    cut.blocks = std::move(slim.blocks);
    fitted.block_fields_dropped = false;
  } else if (bare_share <= budget) {
    share = bare_share;
    cut.blocks = std::move(bare.blocks);
  } else {
    blocks_after_sites = true;
  }
  // An entry too long for the room left is skipped; shorter ones after it may still fit.
  std::size_t sites_size = 0;
  for (const std::string& domain : payload.blocklist) {
    quoted.clear();
    json::append_quoted(quoted, domain);
    std::size_t more = quoted.size() + (cut.blocklist.empty() ? 0 : 1);
    if (sites_size + more > room - share) continue;
    sites_size += more;
    cut.blocklist.push_back(domain);
  }
  if (blocks_after_sites) {
    // The leading bare blocks in what the sites left.
    std::size_t size = envelope + sites_size;
    for (BlockInfo& block : bare.blocks) {
      std::string record;
      write_block_info(record, block);
      const std::size_t more = record.size() + (cut.blocks.empty() ? 0 : 1);
      if (size + more > limit) break;
      size += more;
      cut.blocks.push_back(std::move(block));
    }
  }
  fitted.domains_sent = cut.blocklist.size();
  fitted.blocks_sent = cut.blocks.size();
  fitted.text = encode_message(cut);
  return fitted;
}

Status write_frame(int fd, std::string_view text) {
  if (text.size() > UINT32_MAX)
    return make_error(fmt::format("message of {} bytes does not fit a frame", text.size()));
  std::uint32_t length = static_cast<std::uint32_t>(text.size());
  char header[4];
  std::memcpy(header, &length, sizeof header);  // the machine's byte order, as the browsers read it
  if (Status st = files::write_all(fd, std::string_view(header, sizeof header)); !st) return st;
  return files::write_all(fd, text);
}

HostEvent FrameReader::next() {
  for (;;) {
    char header[4];
    ReadOutcome head = read_exact(fd_, header, sizeof header);
    if (head.error) return {HostEvent::Error{std::strerror(head.error)}};
    if (head.got < sizeof header) return {HostEvent::Eof{}};
    std::uint32_t length;
    std::memcpy(&length, header, sizeof length);

    if (length > kMaxIncomingFrame) {
      log_(
          fmt::format("skipping incoming frame of {} bytes (limit {})", length, kMaxIncomingFrame));
      char sink[kSkipChunk];
      std::uint64_t left = length;
      while (left > 0) {
        std::size_t want = left < kSkipChunk ? static_cast<std::size_t>(left) : kSkipChunk;
        ReadOutcome r = read_exact(fd_, sink, want);
        if (r.got < want) return {HostEvent::Error{payload_error(r)}};
        left -= want;
      }
      continue;
    }

    std::string body(length, '\0');
    ReadOutcome r = read_exact(fd_, body.data(), length);
    if (r.got < length) return {HostEvent::Error{payload_error(r)}};
    if (!text::is_valid_utf8(body)) continue;
    return {HostEvent::Message{std::move(body)}};
  }
}

}  // namespace zorv::native_host
