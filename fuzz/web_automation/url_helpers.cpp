// The web-automation URL helpers over any text: what they answer keeps to their own rules, and
// what the block page's query carries decodes back to the address it was made from.
#include <string>

#include "../fuzz_env.h"
#include "support/text.h"
#include "web_automation/url_text.h"

using namespace zorv;
namespace wa = zorv::web_automation;

namespace {

bool plain_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x21 || c > 0x7e) return false;
  return true;
}

// A domain that names more than a top-level label, whatever dots end it.
bool of_two_labels(std::string_view domain) {
  while (domain.ends_with('.')) domain.remove_suffix(1);
  return domain.find('.') != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url = fuzz::as_text(data, size);

  const std::string encoded = wa::pct_encode(url);
  fuzz::check(plain_ascii(encoded), "an encoding with more than plain ASCII");
  fuzz::check(wa::pct_decode(encoded) == text::utf8_lossy(url), "decoding does not undo encoding");
  fuzz::check(text::is_valid_utf8(wa::pct_decode(url)), "a decoding that is not UTF-8");

  const std::string page = "file:///Applications/Zorv%20Block.app/blocked/index.html";
  auto carried = wa::blocked_url_of(page + "?u=" + encoded + "&name=x");
  fuzz::check(carried && *carried == text::utf8_lossy(url), "the block page's address is lost");
  (void)wa::blocked_url_of(url);

  if (auto host = wa::hostname_of(url)) {
    fuzz::check(!host->empty() && host->find_first_of("/?#@") == std::string::npos,
                "a host with a path, query, fragment or user");
    for (char c : *host) fuzz::check(!(c >= 'A' && c <= 'Z'), "a host not in lower case");
    fuzz::check(wa::host_matches_domain(*host, *host) == of_two_labels(*host),
                "a host of two labels does not match itself, or one of one label does");
    if (auto dot = host->find('.'); dot != std::string::npos && dot + 1 < host->size())
      fuzz::check(wa::host_matches_domain(*host, host->substr(dot + 1)) ==
                      of_two_labels(host->substr(dot + 1)),
                  "a host does not match its parent domain, or matches a single label");
  }
  if (wa::is_http_url(url)) fuzz::check(url.size() >= 7, "a short address taken as http");
  (void)wa::has_control_character(url);

  const std::string file_url = wa::path_to_file_url(std::string(url));
  fuzz::check(file_url.starts_with("file://") && plain_ascii(file_url),
              "a file address with raw bytes");
  return 0;
}
